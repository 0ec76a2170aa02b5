/*
 * Turns the saved record into XML text and back, and cuts participant token elements out of raw
 * text that may not even parse. Write builds an element tree and serialises it; Read parses text
 * into a fresh record, keeping the default and noting the path of a value it cannot use, while a
 * text that fails as a whole gives an error and no record. WithoutToken takes offsets from the
 * parser but cuts the original string, so what it keeps stays byte for byte as it was. The calls
 * share no state, but element names and value spellings must stay the same in Write and Read, or a
 * saved value silently falls back to its default.
 */
#include "system/SaveSystem/SavedDataXml.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "platform/text/NumberText.h"

namespace qor {

namespace {

// Both namespaces are declared as attributes on the root by Write; Read looks at element names and
// text and ignores them.
constexpr const char* kXsi = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kXsd = "http://www.w3.org/2001/XMLSchema";

// ---- writing ----

void AddText(pugi::xml_node parent, const char* name, const std::string& value) {
  parent.append_child(name).text().set(value.c_str());
}
void AddInt(pugi::xml_node parent, const char* name, int value) { AddText(parent, name, std::to_string(value)); }
void AddBool(pugi::xml_node parent, const char* name, bool value) { AddText(parent, name, value ? "true" : "false"); }
// An empty string gets no element. Read leaves the field of a missing element at its default,
// which is empty too, so the round trip gives an equal record.
void AddOptionalText(pugi::xml_node parent, const char* name, const std::string& value) {
  if (!value.empty()) AddText(parent, name, value);
}

// The serialiser may hand over its output in several pieces, so each call appends to `out`.
struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// ---- reading ----

std::string_view Trimmed(const char* s) {
  std::string_view v(s);
  const auto ws = " \t\r\n";
  const auto b = v.find_first_not_of(ws);
  // Text of nothing but blanks becomes an empty view, which the number, bool and enum parsers
  // refuse.
  if (b == std::string_view::npos) return {};
  // The length counts both ends: for " 12 ", b is 1 and the last kept index is 2, giving 2
  // characters.
  return v.substr(b, v.find_last_not_of(ws) - b + 1);
}

// The whole trimmed text as a number, an optional leading '+' allowed.
template <class T>
std::optional<T> ParseNumber(std::string_view v) {
  // The number reader takes no leading '+', so it is dropped first: "+7" reads as 7, and a lone
  // "+" becomes empty and is refused below.
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  T out{};
  auto r = platform::FromChars(v.data(), v.data() + v.size(), out);
  // The reader must stop exactly at the end of the text; "12abc" stops at the 'a' and is refused
  // instead of passing as 12.
  if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size()) return std::nullopt;
  return out;
}

std::optional<int> ParseInt(const char* s) { return ParseNumber<int>(Trimmed(s)); }

// The three special spellings are the ones FloatText writes, and they match in that exact case
// before ordinary number parsing is tried.
std::optional<float> ParseFloat(const char* s) {
  const std::string_view v = Trimmed(s);
  if (v == "INF") return HUGE_VALF;
  if (v == "-INF") return -HUGE_VALF;
  if (v == "NaN") return std::nanf("");
  return ParseNumber<float>(v);
}

// Takes "1" and "0" besides the words AddBool writes. Other spellings, "True" included, count as
// unparsable.
std::optional<bool> ParseBool(const char* s) {
  const std::string_view v = Trimmed(s);
  if (v == "true" || v == "1") return true;
  if (v == "false" || v == "0") return false;
  return std::nullopt;
}

// Compares against the same name function Write uses, so the spellings cannot drift apart. An
// indicator added to the enum must also join this list, or its saved value is reported as bad and
// read back as the default.
std::optional<StoryChoiceIndicator> ParseIndicator(const char* s) {
  const std::string_view v = Trimmed(s);
  for (auto i : {StoryChoiceIndicator::A, StoryChoiceIndicator::B, StoryChoiceIndicator::C, StoryChoiceIndicator::D})
    if (v == StoryChoiceIndicatorName(i)) return i;
  return std::nullopt;
}

// Works like ParseIndicator: a new media type has to be listed here before it can be read back.
std::optional<MediaType> ParseMediaType(const char* s) {
  const std::string_view v = Trimmed(s);
  for (auto m : {MediaType::Challenge, MediaType::Part, MediaType::StoryChoice})
    if (v == MediaTypeName(m)) return m;
  return std::nullopt;
}

// Reads the child element `name` of `parent` into `field` when present; a value that does
// not parse keeps the field and is noted.
class FieldReader {
 public:
  explicit FieldReader(std::vector<std::string>& bad) : bad_(bad) {}

  // `parse` returns an optional. A missing element is not an error and leaves no note, so older or
  // shorter records read quietly; a present but empty one, such as <partID/>, does reach the
  // parser and is noted for a number.
  template <class T, class Parse>
  void Read(pugi::xml_node parent, const char* name, T& field, Parse parse, const std::string& where) {
    pugi::xml_node n = parent.child(name);
    if (!n) return;
    if (auto v = parse(n.child_value())) {
      field = *v;
    } else {
      // Notes the full path, for example "savedChapters[1].partID" for the second chapter.
      bad_.push_back(where + name);
    }
  }
  void Int(pugi::xml_node p, const char* name, int& f, const std::string& where = "") { Read(p, name, f, ParseInt, where); }
  void Float(pugi::xml_node p, const char* name, float& f, const std::string& where = "") {
    Read(p, name, f, ParseFloat, where);
  }
  void Bool(pugi::xml_node p, const char* name, bool& f, const std::string& where = "") {
    Read(p, name, f, ParseBool, where);
  }
  // Strings cannot fail, so nothing is noted. The text is taken untrimmed, and a present but empty
  // element sets the field to "".
  void Text(pugi::xml_node p, const char* name, std::string& f) {
    if (pugi::xml_node n = p.child(name)) f = n.child_value();
  }

 private:
  // Refers to the caller's list, which must outlive the reader.
  std::vector<std::string>& bad_;
};

// ---- taking the token out ----

constexpr std::string_view kTokenElement = "participantToken";

// A namespace prefix is ignored, so "x:participantToken" counts as a token element as well.
bool IsTokenElement(pugi::xml_node n) {
  if (n.type() != pugi::node_element) return false;
  std::string_view name = n.name();
  if (const auto colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
  return name == kTokenElement;
}

// The end of the tag that starts at `at` ('<'): past its '>', quoted attribute values
// skipped; `selfClosing` tells "/>". npos when the text ends first.
std::size_t TagEnd(std::string_view text, std::size_t at, bool* selfClosing) {
  // Holds the quote character that opened the current attribute value, or 0 outside one. In <a
  // b=">"> the first '>' is therefore passed over, and a quote of the other kind does not close
  // the value.
  char quote = 0;
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      if (selfClosing) *selfClosing = text[i - 1] == '/';
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// The end of the element whose start tag begins at `at`: past its matching end tag, with
// comments, CDATA sections and processing instructions inside skipped. The text's end when
// the element is left open.
std::size_t ElementEnd(std::string_view text, std::size_t at) {
  // Counts open elements. In <t><t/>x</t> the first tag raises it to 1, the self-closing one
  // leaves it there, and the end tag brings it to 0, which ends the span.
  int depth = 0;
  std::size_t i = at;
  while (i < text.size()) {
    // Comments and CDATA must be tested before the general "<!" case, and "</" before a plain '<'.
    // Otherwise a '>' or a tag-like text inside them would end the skip early or upset the depth.
    if (text.compare(i, 4, "<!--") == 0) {
      i = text.find("-->", i + 4);
      i = i == std::string_view::npos ? text.size() : i + 3;
    } else if (text.compare(i, 9, "<![CDATA[") == 0) {
      i = text.find("]]>", i + 9);
      i = i == std::string_view::npos ? text.size() : i + 3;
    } else if (text.compare(i, 2, "<?") == 0) {
      i = text.find("?>", i + 2);
      i = i == std::string_view::npos ? text.size() : i + 2;
    } else if (text.compare(i, 2, "<!") == 0) {
      i = TagEnd(text, i, nullptr);
      if (i == std::string_view::npos) return text.size();
    } else if (text.compare(i, 2, "</") == 0) {
      const std::size_t end = TagEnd(text, i, nullptr);
      if (end == std::string_view::npos) return text.size();
      if (--depth <= 0) return end;
      i = end;
    } else if (text[i] == '<') {
      bool selfClosing = false;
      const std::size_t end = TagEnd(text, i, &selfClosing);
      if (end == std::string_view::npos) return text.size();
      if (!selfClosing) ++depth;
      // Still zero here means the element at `at` is itself self-closing, so its own tag is the
      // whole span.
      if (depth == 0) return end;
      i = end;
    } else {
      i = text.find('<', i);
      if (i == std::string_view::npos) return text.size();
    }
  }
  return text.size();
}

// The spans of the token elements under `n`, in document order.
void TokenSpans(pugi::xml_node n, std::string_view text, std::vector<std::pair<std::size_t, std::size_t>>& spans,
                std::string* token) {
  for (pugi::xml_node c : n.children()) {
    if (!IsTokenElement(c)) {
      TokenSpans(c, text, spans, token);
      continue;
    }
    // For an element the parser gives the offset of its name, which lies one past the '<'. A node
    // without a usable offset is skipped.
    const std::ptrdiff_t name = c.offset_debug();
    if (name < 1 || static_cast<std::size_t>(name) > text.size()) continue;
    const std::size_t start = static_cast<std::size_t>(name) - 1;  // the '<'
    // The search does not descend into a token element, because the span already covers whatever
    // is nested in it.
    spans.emplace_back(start, ElementEnd(text, start));
    // The first token with text wins, and a string that arrives non-empty is left alone, so the
    // caller should pass an empty one.
    if (token && token->empty()) *token = c.child_value();
  }
}

// Where the last node under `n` in document order starts (its '<' for an element); 0 when
// there is none.
std::size_t LastNodeStart(pugi::xml_node n) {
  std::size_t last = 0;
  for (pugi::xml_node c = n.last_child(); c; c = c.last_child()) {
    const std::ptrdiff_t at = c.offset_debug();
    // Without an offset for this node, the start of its parent, found in the previous round,
    // stands.
    if (at < 0) break;
    last = static_cast<std::size_t>(at) - (c.type() == pugi::node_element && at > 0 ? 1 : 0);
  }
  return last;
}

}  // namespace

// Works on intact and damaged text alike, since the parser keeps the nodes it built before a
// fault. `token` may be null; otherwise it receives the first non-empty token found in the tree.
// Parsing as UTF-8 means no conversion, so the parser's offsets index `text` directly.
std::string SavedDataXml::WithoutToken(const std::string& text, std::string* token) {
  pugi::xml_document doc;
  const auto parsed = doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration,
                                      pugi::encoding_utf8);
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  TokenSpans(doc, text, spans, token);
  if (!parsed) {
    // The reader's offset of a fault may lie at the end of the text: what it read for sure
    // ends with the last node it made. Past that nothing is known to be markup.
    const std::size_t from = std::min(LastNodeStart(doc), text.size());
    if (std::size_t mention = text.find(kTokenElement, from); mention != std::string::npos) {
      // The cut begins at the '<' before the name, unless that lies before `from`; then it begins
      // at the name. It runs to the end of the text, so later mentions need no search of their
      // own.
      const std::size_t open = text.rfind('<', mention);
      spans.emplace_back(open != std::string::npos && open >= from ? open : mention, text.size());
    }
  }
  // The tail span may overlap those from the tree, and the loop below relies on ascending starts.
  // With (10,40), (20,30) and (35,60), the second is skipped, the third only moves `pos` to 60,
  // and what remains is 0 to 10 and 60 onwards.
  std::sort(spans.begin(), spans.end());
  std::string out;
  std::size_t pos = 0;
  for (const auto& [from, to] : spans) {
    if (to <= pos) continue;
    if (from > pos) out.append(text, pos, from - pos);
    pos = to;
  }
  if (pos < text.size()) out.append(text, pos, std::string::npos);
  return out;
}

std::string SavedDataXml::FloatText(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  // Zero has no leading digit to scale by, so it is settled here, with its sign kept.
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  char buf[64];
  // Shortest digits and their exponent, to choose the notation the way the invariant
  // round-trip format does: an exponent when the decimal point would sit more than
  // max(digits, 9) places right of the first digit, or more than 4 places left of it.
  auto r = platform::ToChars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  const bool negative = sci[0] == '-';
  if (negative) sci.remove_prefix(1);
  const auto e = sci.find('e');
  // The digits without their point: "1.25e-07" gives "125" with exponent -7.
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  // Where the decimal point sits counted from before the first digit: 12.5 has exponent 1 and
  // scale 2. So 1234567 (scale 7) and 0.0001 (scale -3) stay in plain notation, while 1e10 (scale
  // 11) becomes "1E+10" and 0.00001 (scale -4) becomes "1E-05".
  const int scale = exponent + 1;
  if (scale > std::max<int>(static_cast<int>(digits.size()), 9) || scale < -3) {
    std::string out = negative ? "-" : "";
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1, std::string::npos);
    }
    out += exponent < 0 ? "E-" : "E+";
    const std::string ex = std::to_string(std::abs(exponent));
    // The exponent has at least two digits, as in "E-05".
    if (ex.size() < 2) out += '0';
    return out + ex;
  }
  // `sci` points into `buf` and must not be used after this; `digits` is a copy.
  r = platform::ToChars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// `withToken` decides whether a non-empty token goes into the text; without it the token is left
// out even though `data` holds one.
std::string SavedDataXml::Write(const SavedData& data, bool withToken) {
  pugi::xml_document doc;
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  // This label does not set the encoding of the bytes: the text is saved as UTF-8 below, and Read
  // names UTF-8 explicitly instead of going by the label.
  decl.append_attribute("encoding") = "utf-16";
  auto root = doc.append_child("SavedData");
  root.append_attribute("xmlns:xsi") = kXsi;
  root.append_attribute("xmlns:xsd") = kXsd;

  AddInt(root, "saveVersion", data.saveVersion);
  AddInt(root, "openCount", data.openCount);
  AddInt(root, "storyID", data.storyID);
  auto chapters = root.append_child("savedChapters");
  // Chapters keep their order in the list, and Read appends them in the same order. That matters
  // to code that acts on the first matching entry.
  for (const auto& c : data.savedChapters) {
    auto n = chapters.append_child("SavedChapterData");
    AddInt(n, "storyRef", c.storyRef);
    AddInt(n, "chapterID", c.chapterID);
    AddInt(n, "partID", c.partID);
    AddText(n, "timeStamp", FloatText(c.timeStamp));
    AddBool(n, "challengeOutcome", c.challengeOutcome);
    AddText(n, "storyChoiceIndicator", StoryChoiceIndicatorName(c.storyChoiceIndicator));
    AddText(n, "mediaType", MediaTypeName(c.mediaType));
    AddBool(n, "chapterIsFinished", c.chapterIsFinished);
  }
  auto options = root.append_child("savedOptionData");
  AddInt(options, "difficulty", data.savedOptionData.difficulty);
  const auto& k = data.savedClassData;
  auto cls = root.append_child("savedClassData");
  AddBool(cls, "joined", k.joined);
  AddOptionalText(cls, "code", k.code);
  AddInt(cls, "participantId", k.participantId);
  // participantToken: kept in the credential store.
  if (withToken) AddOptionalText(cls, "participantToken", k.participantToken);
  AddOptionalText(cls, "username", k.username);
  AddOptionalText(cls, "className", k.className);
  AddOptionalText(cls, "schoolName", k.schoolName);
  AddOptionalText(cls, "eventName", k.eventName);

  StringWriter w;
  doc.save(w, "  ", pugi::format_indent, pugi::encoding_utf8);
  // The serialiser ends with a line feed; dropping it makes the text end at the closing tag of the
  // root.
  if (!w.out.empty() && w.out.back() == '\n') w.out.pop_back();
  return w.out;
}

// The record is built aside and handed over at the very end, so an early return carries an error
// and no partly filled record. Bad single fields do not fail the read; they are listed in
// badFields.
SavedDataXml::ReadResult SavedDataXml::Read(const std::string& text) {
  ReadResult result;
  pugi::xml_document doc;
  // Line ends are kept as they are: the writer puts a carriage return in a text as it is, so
  // turning it into a line feed here would change a name at every save.
  const auto parsed = doc.load_buffer(text.data(), text.size(),
                                      (pugi::parse_default | pugi::parse_declaration) & ~pugi::parse_eol,
                                      pugi::encoding_utf8);
  if (!parsed) {
    std::ostringstream ss;
    ss << parsed.description() << " at offset " << parsed.offset;
    result.error = ss.str();
    return result;
  }
  const pugi::xml_node root = doc.document_element();
  if (std::string_view(root.name()) != "SavedData") {
    // A missing root has an empty name and so fails the same comparison; the test on `root` picks
    // the fitting message.
    result.error = root ? "the root element is '" + std::string(root.name()) + "', not 'SavedData'"
                        : "the text holds no element";
    return result;
  }

  SavedData d;
  FieldReader f(result.badFields);
  f.Int(root, "saveVersion", d.saveVersion);
  f.Int(root, "openCount", d.openCount);
  f.Int(root, "storyID", d.storyID);
  // Counts chapter elements from 0 in document order, to name the entry that holds a bad field.
  int index = 0;
  for (pugi::xml_node n : root.child("savedChapters").children("SavedChapterData")) {
    const std::string where = "savedChapters[" + std::to_string(index++) + "].";
    // Starts from the defaults for each entry, so a chapter with a bad or missing field is still
    // kept and takes nothing over from the one before it.
    SavedChapterData c;
    f.Int(n, "storyRef", c.storyRef, where);
    f.Int(n, "chapterID", c.chapterID, where);
    f.Int(n, "partID", c.partID, where);
    f.Float(n, "timeStamp", c.timeStamp, where);
    f.Bool(n, "challengeOutcome", c.challengeOutcome, where);
    f.Read(n, "storyChoiceIndicator", c.storyChoiceIndicator, ParseIndicator, where);
    f.Read(n, "mediaType", c.mediaType, ParseMediaType, where);
    f.Bool(n, "chapterIsFinished", c.chapterIsFinished, where);
    d.savedChapters.push_back(c);
  }
  if (pugi::xml_node o = root.child("savedOptionData")) {
    // Only the three levels exist; another number would index past the per-level tables.
    auto level = [](const char* s) -> std::optional<int> {
      const auto v = ParseInt(s);
      // A level such as 3 is handled like unparsable text: the default difficulty stays and the
      // field is noted.
      return v && *v >= 0 && *v <= 2 ? v : std::nullopt;
    };
    f.Read(o, "difficulty", d.savedOptionData.difficulty, level, "savedOptionData.");
  }
  if (pugi::xml_node k = root.child("savedClassData")) {
    auto& c = d.savedClassData;
    f.Bool(k, "joined", c.joined, "savedClassData.");
    f.Text(k, "code", c.code);
    f.Int(k, "participantId", c.participantId, "savedClassData.");
    f.Text(k, "participantToken", c.participantToken);
    // Tells the caller that this text itself carried a token in the clear.
    result.hadReadableToken = !c.participantToken.empty();
    f.Text(k, "username", c.username);
    f.Text(k, "className", c.className);
    f.Text(k, "schoolName", c.schoolName);
    f.Text(k, "eventName", c.eventName);
  }
  result.record = std::move(d);
  return result;
}

}  // namespace qor
