/*
 * Turns a SessionPackage into compact JSON text and back. Writing goes through Writer, which
 * places commas and escapes strings, with one WriteBlock overload for each block type; the order
 * of the calls is the order of the keys. Reading parses the whole text first, then copies fields
 * through typed Take overloads that leave the target alone when a key is missing or of the wrong
 * kind. A new field therefore needs a line on both sides, with the same key.
 */
#include "system/ClassSystem/SessionPackageJson.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/text/NumberText.h"
#include "system/ClassSystem/PackageNumbers.h"

namespace qor {

namespace {

using nlohmann::json;

// Appends the compact JSON text of each value. Strings are escaped as JSON wants (quotation
// mark, backslash, control characters) and kept as UTF-8; a byte that does not belong to a
// valid UTF-8 sequence is written as U+FFFD. Floats are written in their shortest form that
// reads back as the same float, with ".0" on whole numbers; one that is not finite, which JSON
// cannot hold, as the nearest finite float (NaN as 0).
class Writer {
 public:
  // Only saves regrowing the buffer; longer text is still written in full.
  Writer() { out_.reserve(640); }
  // Moves the text out, so the writer is finished after this call.
  std::string Take() { return std::move(out_); }

  Writer& Open(char bracket) {
    Separate();
    out_ += bracket;
    // The first item inside the new bracket takes no comma.
    first_ = true;
    return *this;
  }
  Writer& Close(char bracket) {
    out_ += bracket;
    // The closed object or array counts as an item, so whatever follows it in the parent gets a
    // comma, even after an empty "[]".
    first_ = false;
    return *this;
  }
  // `"key":` after a comma when needed; the value follows.
  Writer& Key(std::string_view key) {
    Separate();
    out_ += '"';
    out_ += key;
    out_ += "\":";
    first_ = true;  // the value itself takes no comma
    return *this;
  }
  // Meant for std::string and string_view; a bare const char* would pick the bool overload, as
  // pointer to bool is a built-in conversion and wins.
  Writer& Value(std::string_view text) {
    Separate();
    String(text);
    return *this;
  }
  Writer& Value(bool b) {
    Separate();
    out_ += b ? "true" : "false";
    return *this;
  }
  Writer& Value(int n) {
    Separate();
    // Enough for the longest int, "-2147483648", which has 11 characters.
    char buf[16];
    const char* end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    out_.append(buf, static_cast<std::size_t>(end - buf));
    return *this;
  }
  Writer& Value(float f) {
    Separate();
    char buf[32];
    const char* end = platform::ToChars(buf, buf + sizeof buf, SaturatingFloat(f)).ptr;
    out_.append(buf, static_cast<std::size_t>(end - buf));
    // A whole number such as 5 comes out as "5" and becomes "5.0"; text that already has a point
    // or an exponent is left as it is.
    if (std::string_view(buf, static_cast<std::size_t>(end - buf)).find_first_of(".e") == std::string_view::npos)
      out_ += ".0";
    return *this;
  }
  template <class T>
  Writer& Field(std::string_view key, const T& value) {
    return Key(key).Value(value);
  }

 private:
  // Example for two fields: Open leaves first_ true, so the first key has no comma; Key sets it
  // true again for its value; the value leaves it false, so the second key starts with a comma.
  void Separate() {
    if (!first_) out_ += ',';
    first_ = false;
  }
  void String(std::string_view text) {
    out_ += '"';
    for (std::size_t i = 0; i < text.size();) {
      // Unsigned, because a plain char may be negative for bytes from 0x80 up and would fail the
      // comparison below.
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x80) {
        const std::size_t n = Utf8Length(text.substr(i));
        if (n == 0) {
          out_ += "\xEF\xBF\xBD";
          // Steps over one byte only, so a valid character right after a broken one is still
          // found. The bytes E0 80 80 give three replacement characters.
          ++i;
        } else {
          out_.append(text.substr(i, n));
          i += n;
        }
        continue;
      }
      Escaped(static_cast<char>(c));
      ++i;
    }
    out_ += '"';
  }
  void Escaped(char c) {
    switch (c) {
      case '"': out_ += "\\\""; return;
      case '\\': out_ += "\\\\"; return;
      case '\b': out_ += "\\b"; return;
      case '\f': out_ += "\\f"; return;
      case '\n': out_ += "\\n"; return;
      case '\r': out_ += "\\r"; return;
      case '\t': out_ += "\\t"; return;
      default: break;
    }
    if (static_cast<unsigned char>(c) < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out_ += "\\u00";
      out_ += kHex[(c >> 4) & 0xF];
      out_ += kHex[c & 0xF];
    } else {
      out_ += c;
    }
  }
  // Length of the valid UTF-8 sequence of a non-ASCII character at the start of `s`, or 0
  // (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut off).
  static std::size_t Utf8Length(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t n = 0;
    char32_t cp = 0;
    // The lead byte gives the length and the top bits of the code point. C0 and C1 are left out
    // because they could only start overlong forms of ASCII. For C3 A9, 0x03 is shifted by six and
    // joined with 0x29, which gives U+00E9.
    if (b0 >= 0xC2 && b0 <= 0xDF) n = 2, cp = b0 & 0x1F;
    else if (b0 >= 0xE0 && b0 <= 0xEF) n = 3, cp = b0 & 0x0F;
    else if (b0 >= 0xF0 && b0 <= 0xF4) n = 4, cp = b0 & 0x07;
    else return 0;
    // Text cut off inside a character is caught here, before the following bytes are read.
    if (s.size() < n) return 0;
    for (std::size_t k = 1; k < n; ++k) {
      const auto b = static_cast<unsigned char>(s[k]);
      if ((b & 0xC0) != 0x80) return 0;
      cp = (cp << 6) | (b & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, ED A0 80 to the
    // surrogate D800, and F4 90 80 80 to 110000, beyond the last code point.
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    return overlong || surrogate || cp > 0x10FFFF ? 0 : n;
  }

  std::string out_;
  // True when the next item needs no comma: at the start, after an opening bracket, or after a
  // key.
  bool first_ = true;
};

// The keys must match those in ReadSession; a name changed on one side only would read back as the
// default.
void WriteBlock(Writer& w, const SessionBlock& s) {
  w.Open('{')
      .Field("id", s.id)
      .Field("started_at", s.started_at)
      .Field("ended_at", s.ended_at)
      .Field("story_id", s.story_id)
      .Field("chapter_completed", s.chapter_completed)
      .Field("difficulty", s.difficulty)
      .Field("status", s.status)
      .Field("chapter", s.chapter)
      .Close('}');
}

void WriteBlock(Writer& w, const ActivityBlock& a) {
  w.Open('{')
      .Field("distance_m", a.distance_m)
      .Field("steps", a.steps)
      .Field("duration_s", a.duration_s)
      .Field("stops", a.stops)
      .Close('}');
}

// The array is opened and closed even without challenges, so the key is always there with "[]".
void WriteBlock(Writer& w, const std::vector<ChallengeBlock>& challenges) {
  w.Open('[');
  for (const auto& c : challenges) {
    w.Open('{').Field("type", c.type).Field("passed", c.passed).Close('}');
  }
  w.Close(']');
}

void WriteBlock(Writer& w, const QuizBlock& q) { w.Open('{').Field("correct", q.correct).Field("total", q.total).Close('}'); }

void WriteBlock(Writer& w, const ScoreBlock& s) {
  w.Open('{').Field("base_points", s.base_points).Field("quiz_factor", s.quiz_factor).Field("points", s.points).Close('}');
}

void WriteBlock(Writer& w, const ClientBlock& c) {
  w.Open('{')
      .Field("app_version", c.app_version)
      .Field("platform", c.platform)
      .Field("network", c.network)
      .Close('}');
}

// The member `key` of `obj`, or nullptr.
const json* Member(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

// A null or a number under the key counts as the wrong kind, so out keeps what it had.
void Take(const json& obj, const char* key, std::string& out) {
  if (auto* v = Member(obj, key); v && v->is_string()) out = v->get<std::string>();
}

void Take(const json& obj, const char* key, bool& out) {
  if (auto* v = Member(obj, key); v && v->is_boolean()) out = v->get<bool>();
}

void Take(const json& obj, const char* key, int& out) {
  const json* v = Member(obj, key);
  if (!v) return;
  constexpr auto kMax = std::numeric_limits<int>::max();
  constexpr auto kMin = std::numeric_limits<int>::min();
  // Tested first because the library also counts unsigned values as integers, and one above the
  // signed 64-bit range would turn negative if read as signed. 3000000000 stops at 2147483647.
  if (v->is_number_unsigned()) {
    out = static_cast<int>(std::min<std::uint64_t>(v->get<std::uint64_t>(), kMax));
  } else if (v->is_number_integer()) {
    // Negative numbers arrive here; -3000000000 stops at -2147483648.
    out = static_cast<int>(std::clamp<std::int64_t>(v->get<std::int64_t>(), kMin, kMax));
  } else if (v->is_number_float()) {
    // A number written with a point or exponent, such as 12.0, is accepted for a whole-number
    // field.
    out = SaturatingRound(v->get<double>());
  }
}

void Take(const json& obj, const char* key, float& out) {
  // Whole numbers are accepted too, so 5 and 5.0 read alike.
  if (auto* v = Member(obj, key); v && v->is_number()) out = SaturatingFloat(v->get<double>());
}

// The nested object `key`, or an empty one.
const json& Block(const json& obj, const char* key) {
  // Static because a reference to it is returned. Reading from it finds no keys, so a missing
  // block leaves its fields at their defaults.
  static const json empty = json::object();
  const json* v = Member(obj, key);
  return v && v->is_object() ? *v : empty;
}

void ReadSession(const json& j, SessionBlock& s) {
  Take(j, "id", s.id);
  Take(j, "started_at", s.started_at);
  Take(j, "ended_at", s.ended_at);
  Take(j, "story_id", s.story_id);
  Take(j, "chapter_completed", s.chapter_completed);
  Take(j, "difficulty", s.difficulty);
  Take(j, "status", s.status);
  Take(j, "chapter", s.chapter);
}

void ReadActivity(const json& j, ActivityBlock& a) {
  Take(j, "distance_m", a.distance_m);
  Take(j, "steps", a.steps);
  Take(j, "duration_s", a.duration_s);
  Take(j, "stops", a.stops);
}

// Looks up its key itself, since Block accepts only objects and this is an array.
void ReadChallenges(const json& j, std::vector<ChallengeBlock>& out) {
  const json* list = Member(j, "challenges");
  if (!list || !list->is_array()) return;
  for (const auto& item : *list) {
    // An entry that is not an object is left out, while an object with missing keys still adds a
    // challenge with default values.
    if (!item.is_object()) continue;
    ChallengeBlock c;
    Take(item, "type", c.type);
    Take(item, "passed", c.passed);
    out.push_back(std::move(c));
  }
}

}  // namespace

std::string SessionPackageJson::Write(const SessionPackage& p) {
  Writer w;
  w.Open('{');
  // Key runs while the arguments are evaluated, so the key is in the text before the block's
  // opening bracket.
  WriteBlock(w.Key("session"), p.session);
  WriteBlock(w.Key("activity"), p.activity);
  WriteBlock(w.Key("challenges"), p.challenges);
  WriteBlock(w.Key("quiz"), p.quiz);
  WriteBlock(w.Key("score"), p.score);
  WriteBlock(w.Key("client"), p.client);
  w.Close('}');
  return w.Take();
}

std::optional<SessionPackage> SessionPackageJson::Read(std::string_view text, std::string* error) {
  // The false turns exceptions off: broken text gives a discarded value, which is tested next.
  const json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    if (error) *error = j.is_discarded() ? "not JSON" : "not a JSON object";
    return std::nullopt;
  }
  SessionPackage p;
  // The blocks are references into j, which lives until the end of this function.
  ReadSession(Block(j, "session"), p.session);
  ReadActivity(Block(j, "activity"), p.activity);
  ReadChallenges(j, p.challenges);
  const json& quiz = Block(j, "quiz");
  Take(quiz, "correct", p.quiz.correct);
  Take(quiz, "total", p.quiz.total);
  const json& score = Block(j, "score");
  Take(score, "base_points", p.score.base_points);
  Take(score, "quiz_factor", p.score.quiz_factor);
  Take(score, "points", p.score.points);
  const json& client = Block(j, "client");
  Take(client, "app_version", p.client.app_version);
  Take(client, "platform", p.client.platform);
  Take(client, "network", p.client.network);
  return p;
}

}  // namespace qor
