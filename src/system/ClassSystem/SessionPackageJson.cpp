#include "system/ClassSystem/SessionPackageJson.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "system/ClassSystem/PackageNumbers.h"

namespace qor {

namespace {

// Written with the keys in insertion order and floats as floats, so a float field is written
// as its shortest float text (1234.6, not 1234.5999755859375).
using WireJson =
    nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t, std::uint64_t, float>;
using nlohmann::json;

WireJson ToJson(const SessionBlock& s) {
  return {{"id", s.id},
          {"started_at", s.started_at},
          {"ended_at", s.ended_at},
          {"story_id", s.story_id},
          {"chapter_completed", s.chapter_completed},
          {"difficulty", s.difficulty},
          {"status", s.status},
          {"chapter", s.chapter}};
}

WireJson ToJson(const ActivityBlock& a) {
  return {{"distance_m", a.distance_m}, {"steps", a.steps}, {"duration_s", a.duration_s}, {"stops", a.stops}};
}

WireJson ToJson(const std::vector<ChallengeBlock>& challenges) {
  WireJson list = WireJson::array();
  for (const auto& c : challenges) list.push_back({{"type", c.type}, {"passed", c.passed}});
  return list;
}

WireJson ToJson(const QuizBlock& q) { return {{"correct", q.correct}, {"total", q.total}}; }

WireJson ToJson(const ScoreBlock& s) {
  return {{"base_points", s.base_points}, {"quiz_factor", s.quiz_factor}, {"points", s.points}};
}

WireJson ToJson(const ClientBlock& c) {
  return {{"app_version", c.app_version}, {"platform", c.platform}, {"network", c.network}};
}

// The member `key` of `obj`, or nullptr.
const json* Member(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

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
  if (v->is_number_unsigned()) {
    out = static_cast<int>(std::min<std::uint64_t>(v->get<std::uint64_t>(), kMax));
  } else if (v->is_number_integer()) {
    out = static_cast<int>(std::clamp<std::int64_t>(v->get<std::int64_t>(), kMin, kMax));
  } else if (v->is_number_float()) {
    out = SaturatingRound(v->get<double>());
  }
}

void Take(const json& obj, const char* key, float& out) {
  if (auto* v = Member(obj, key); v && v->is_number()) out = SaturatingFloat(v->get<double>());
}

// The nested object `key`, or an empty one.
const json& Block(const json& obj, const char* key) {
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

void ReadChallenges(const json& j, std::vector<ChallengeBlock>& out) {
  const json* list = Member(j, "challenges");
  if (!list || !list->is_array()) return;
  for (const auto& item : *list) {
    if (!item.is_object()) continue;
    ChallengeBlock c;
    Take(item, "type", c.type);
    Take(item, "passed", c.passed);
    out.push_back(std::move(c));
  }
}

}  // namespace

std::string SessionPackageJson::Write(const SessionPackage& p) {
  const WireJson j = {{"session", ToJson(p.session)}, {"activity", ToJson(p.activity)},
                      {"challenges", ToJson(p.challenges)}, {"quiz", ToJson(p.quiz)},
                      {"score", ToJson(p.score)}, {"client", ToJson(p.client)}};
  return j.dump(-1, ' ', false, WireJson::error_handler_t::replace);
}

std::optional<SessionPackage> SessionPackageJson::Read(std::string_view text, std::string* error) {
  const json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    if (error) *error = j.is_discarded() ? "not JSON" : "not a JSON object";
    return std::nullopt;
  }
  SessionPackage p;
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
