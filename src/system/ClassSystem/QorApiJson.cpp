/*
 * Converts the wire records to JSON text and back. Writing builds an ordered tree from the small
 * ToJson helpers and prints it through Dump. Reading goes through ParseObject, which yields an
 * object or a reason, and then copies fields one by one with the Take overloads, chosen by the
 * field's type. Only text that is not an object makes a read fail; a bad field or list entry is
 * passed over.
 */
#include "system/ClassSystem/QorApiJson.h"

#include <limits>

#include <nlohmann/json.hpp>

namespace qor {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

std::string Dump(const ordered_json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

ordered_json ToJson(const ClassInfo& c) { return ordered_json{{"name", c.name}, {"school", c.school}}; }
ordered_json ToJson(const EventInfo& e) { return ordered_json{{"name", e.name}, {"ends_at", e.ends_at}}; }

ordered_json ToJson(const QuizAnswerDto& a) {
  return ordered_json{{"id", a.id}, {"text", a.text}, {"is_correct", a.is_correct}};
}

ordered_json ToJson(const QuizQuestionDto& q) {
  // Starts as an array because a default ordered_json is null, and a question without answers
  // would then be written with null instead of [].
  ordered_json answers = ordered_json::array();
  for (const auto& a : q.answers) answers.push_back(ToJson(a));
  return ordered_json{{"id", q.id},
                      {"text", q.text},
                      {"category", q.category},
                      {"chapters", q.chapters.empty() ? ordered_json::array() : ordered_json(q.chapters)},
                      {"answers", std::move(answers)}};
}

// ---- lenient reading ----

void Take(const json& o, const char* key, std::string& out) {
  if (auto it = o.find(key); it != o.end() && it->is_string()) out = it->get<std::string>();
}

void Take(const json& o, const char* key, bool& out) {
  if (auto it = o.find(key); it != o.end() && it->is_boolean()) out = it->get<bool>();
}

// Unsigned is tested first because is_number_integer is also true for unsigned values, and a very
// large one would turn negative as int64. So 3000000000 gives 2147483647 and -3000000000 gives
// -2147483648. A value written with a fraction, such as 5.0, is refused and leaves out untouched.
bool IntOf(const json& v, int& out) {
  constexpr auto kMax = std::numeric_limits<int>::max();
  constexpr auto kMin = std::numeric_limits<int>::min();
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    out = u > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<int>(u);
    return true;
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    out = i > kMax ? kMax : i < kMin ? kMin : static_cast<int>(i);
    return true;
  }
  return false;
}

void Take(const json& o, const char* key, int& out) {
  if (auto it = o.find(key); it != o.end()) IntOf(*it, out);
}

// The object under key, or null when the key is missing or holds something else.
const json* ObjectAt(const json& o, const char* key) {
  // The pointer leads into the parsed tree and is valid only while that tree lives; the readers
  // keep it in a local and copy the fields out.
  auto it = o.find(key);
  return it != o.end() && it->is_object() ? &*it : nullptr;
}

const json* ArrayAt(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_array() ? &*it : nullptr;
}

// The text as a JSON object, or none with a reason that says where reading stopped but not
// what the text held there.
std::optional<json> ParseObject(std::string_view text, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<json> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (text.empty()) return fail("empty body");
  try {
    json j = json::parse(text);
    if (!j.is_object()) return fail(std::string("not a JSON object but ") + j.type_name());
    return j;
  } catch (const json::parse_error& e) {
    // Only the position is passed on, since the exception's own text quotes what was last read.
    // The handler below drops its message too.
    return fail("not JSON (syntax error at byte " + std::to_string(e.byte) + " of " + std::to_string(text.size()) + ")");
  } catch (const std::exception&) {
    return fail("not JSON");
  }
}

QuizAnswerDto AnswerOf(const json& o) {
  QuizAnswerDto a;
  Take(o, "id", a.id);
  Take(o, "text", a.text);
  Take(o, "is_correct", a.is_correct);
  return a;
}

QuizQuestionDto QuestionOf(const json& o) {
  QuizQuestionDto q;
  Take(o, "id", q.id);
  Take(o, "text", q.text);
  Take(o, "category", q.category);
  // Entries that are not whole numbers are skipped without failing the question: [1, "2", 3] gives
  // chapters 1 and 3.
  if (const json* chapters = ArrayAt(o, "chapters"))
    for (const auto& c : *chapters)
      if (int n = 0; IntOf(c, n)) q.chapters.push_back(n);
  if (const json* answers = ArrayAt(o, "answers"))
    for (const auto& a : *answers)
      if (a.is_object()) q.answers.push_back(AnswerOf(a));
  return q;
}

}  // namespace

std::string QorApiJson::Write(const JoinRequest& r) {
  return Dump(ordered_json{{"code", r.code}, {"username", r.username}});
}

std::string QorApiJson::Write(const ClassJoinResponse& r) {
  ordered_json j{{"participant_id", r.participant_id},
                 {"participant_token", r.participant_token},
                 {"accepted_username", r.accepted_username}};
  // The key differs from the member's name because "class" is a reserved word in C++.
  if (r.classInfo) j["class"] = ToJson(*r.classInfo);
  if (r.event) j["event"] = ToJson(*r.event);
  return Dump(j);
}

std::string QorApiJson::Write(const QuizSetDto& r) {
  ordered_json questions = ordered_json::array();
  for (const auto& q : r.questions) questions.push_back(ToJson(q));
  return Dump(ordered_json{{"story_id", r.story_id}, {"version", r.version}, {"questions", std::move(questions)}});
}

std::string QorApiJson::Write(const SessionResponse& r) {
  return Dump(ordered_json{
      {"session_id", r.session_id}, {"accepted", r.accepted}, {"points", r.points}, {"message", r.message}});
}

std::optional<JoinRequest> QorApiJson::ReadJoinRequest(std::string_view text, std::string* error) {
  auto j = ParseObject(text, error);
  if (!j) return std::nullopt;
  JoinRequest r;
  Take(*j, "code", r.code);
  Take(*j, "username", r.username);
  return r;
}

std::optional<ClassJoinResponse> QorApiJson::ReadJoinResponse(std::string_view text, std::string* error) {
  auto j = ParseObject(text, error);
  if (!j) return std::nullopt;
  ClassJoinResponse r;
  Take(*j, "participant_id", r.participant_id);
  Take(*j, "participant_token", r.participant_token);
  Take(*j, "accepted_username", r.accepted_username);
  if (const json* c = ObjectAt(*j, "class")) {
    // The record must exist before Take can fill it. An empty object {} therefore still gives a
    // present classInfo with default fields, while null or a missing key gives none, which
    // JoinOutcome treats as a failure.
    r.classInfo.emplace();
    Take(*c, "name", r.classInfo->name);
    Take(*c, "school", r.classInfo->school);
  }
  if (const json* e = ObjectAt(*j, "event")) {
    r.event.emplace();
    Take(*e, "name", r.event->name);
    Take(*e, "ends_at", r.event->ends_at);
  }
  return r;
}

std::optional<QuizSetDto> QorApiJson::ReadQuizSet(std::string_view text, std::string* error) {
  auto j = ParseObject(text, error);
  if (!j) return std::nullopt;
  QuizSetDto r;
  Take(*j, "story_id", r.story_id);
  Take(*j, "version", r.version);
  // A missing list is no reading error: the set comes back without questions, and QuizSetOutcome
  // turns that into a failure.
  if (const json* questions = ArrayAt(*j, "questions"))
    for (const auto& q : *questions)
      if (q.is_object()) r.questions.push_back(QuestionOf(q));
  return r;
}

// The text {} is a successful read that leaves each field at its default; none is returned only
// when ParseObject fails.
std::optional<SessionResponse> QorApiJson::ReadSessionResponse(std::string_view text, std::string* error) {
  auto j = ParseObject(text, error);
  if (!j) return std::nullopt;
  SessionResponse r;
  Take(*j, "session_id", r.session_id);
  Take(*j, "accepted", r.accepted);
  Take(*j, "points", r.points);
  Take(*j, "message", r.message);
  return r;
}

}  // namespace qor
