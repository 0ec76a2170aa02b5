/*
 * Answers the three class requests from fixed tables and generated data. Each request method packs
 * its arguments into a callback and hands it to one shared routine, which waits and then runs it.
 * The callback first asks whether the HTTP service is offline, and otherwise calls the matching
 * static answer function and passes its result to onDone. Calling a static function directly skips
 * both the wait and the offline check.
 */
#include "system/ClassSystem/StubQorApi.h"

#include <random>
#include <utility>

#include "platform/core/World.h"
#include "platform/net/HttpService.h"
#include "platform/services/Random.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/HttpQorApi.h"
#include "system/ClassSystem/QorApiMessages.h"
#include "system/ClassSystem/QorRun.h"

namespace qor {

using platform::Routine;
using platform::World;

namespace {

int ParticipantId() {
  constexpr int kLow = 1000, kHighExclusive = 9999;  // 1000..9998
  if (auto* random = World::Current().services().Find<platform::Random>()) return random->Range(kLow, kHighExclusive);
  std::random_device device;
  // This distribution includes its upper bound, so one is taken off to stop at 9998, as the
  // exclusive bound does.
  return std::uniform_int_distribution<int>(kLow, kHighExclusive - 1)(device);
}

// The right answer moves with the index: question 0 has A, question 3 has D and question 5 has B.
// The id counts from 0 but the shown text from 1, so "qu_stub0" reads "Spørgsmål 1".
QuizQuestionDto Question(int i) {
  static constexpr const char* kIds[] = {"a", "b", "c", "d"};
  static constexpr const char* kLetters[] = {"A", "B", "C", "D"};
  QuizQuestionDto q;
  q.id = "qu_stub" + std::to_string(i);
  q.text = "Spørgsmål " + std::to_string(i + 1) + " fra serveren";
  for (int j = 0; j < 4; ++j) q.answers.push_back({kIds[j], std::string("Svar ") + kLetters[j], j == i % 4});
  return q;
}

// The stub stands in for a server on the network: when the network is off (the HTTP
// service's offline mode), it cannot be reached either.
bool Offline(const char* request) {
  World& world = World::Current();
  if (!platform::HttpService::For(world).Offline()) return false;
  world.log().Warning(std::string("[QOR] Stub ") + request + ": no network (offline).");
  return true;
}

// All parameters by value: the routine may outlive the stub that made it.
Routine Delayed(float delaySeconds, std::function<void()> answer) {
  co_await platform::WaitSeconds(delaySeconds);
  answer();
}

}  // namespace

JoinResult StubQorApi::JoinAnswer(std::string_view code, std::string_view username) {
  const std::string normal = HttpQorApi::NormaliseCode(code);
  for (const auto& row : Codes) {
    if (normal != row.code) continue;
    ClassJoinResponse r;
    r.participant_id = ParticipantId();
    r.participant_token = DevelopmentToken;
    r.accepted_username = HttpQorApi::Trim(username);
    // A name of nothing but blanks is empty after trimming and gets the default instead of failing
    // the join.
    if (r.accepted_username.empty()) r.accepted_username = DefaultUsername;
    r.classInfo = ClassInfo{row.className, row.schoolName};
    r.event = EventInfo{EventName, EventEndsAt};
    return JoinResult::Ok(std::move(r));
  }
  return JoinResult::Fail(QorApiMessages::UnknownCode);
}

QuizSetResult StubQorApi::QuizSetAnswer(const std::string& storyId, int haveVersion, int version) {
  // A caller that is level or ahead gets no questions: with version 2, a haveVersion of 2 or 3
  // gives Current and 1 gives the whole set.
  if (haveVersion >= version) return QuizSetResult::Current();
  QuizSetDto set;
  set.story_id = storyId;
  set.version = version;
  for (int i = 0; i < QuestionCount; ++i) set.questions.push_back(Question(i));
  return QuizSetResult::Ok(std::move(set));
}

SessionResult StubQorApi::SessionAnswer(const std::optional<SessionPackage>& package) {
  if (!package) return SessionResult::Fail(QorApiMessages::EmptyPackage, false);
  const auto& p = *package;
  // The duration test must stay before the speed test: a run that is too short ends the condition
  // there, before its duration is used as a divisor.
  const bool implausible = p.score.points < 0 || p.score.points > QorRun::MaxPoints ||
                           p.activity.duration_s < QorRun::MinDurationSeconds ||
                           static_cast<double>(p.activity.distance_m) / p.activity.duration_s > QorRun::MaxSpeedMps;
  if (implausible) return SessionResult::Fail(QorApiMessages::Rejected, false);
  SessionResponse r;
  r.session_id = p.session.id;
  r.accepted = true;
  r.points = p.score.points;
  // The class name comes from the session as it is when the answer is made, not from the package.
  r.message = std::to_string(p.score.points) + " point sendt til " + ClassSession::ClassName();
  return SessionResult::Ok(std::move(r));
}

Routine StubQorApi::Join(std::string code, std::string username, JoinDone onDone) {
  // The callback owns all it needs and does not capture the stub. The offline check runs inside
  // it, so a network lost during the wait still fails the request.
  return Delayed(delaySeconds, [code = std::move(code), username = std::move(username), onDone = std::move(onDone)] {
    const JoinResult result =
        Offline("/join") ? JoinResult::Fail(QorApiMessages::NoConnection) : JoinAnswer(code, username);
    if (onDone) onDone(result);
  });
}

Routine StubQorApi::GetQuizSet(std::string storyId, int haveVersion, QuizSetDone onDone) {
  // The version is copied when the request is made; changing quizSetVersion during the wait
  // affects later requests only.
  return Delayed(delaySeconds, [storyId = std::move(storyId), haveVersion, version = quizSetVersion,
                                onDone = std::move(onDone)] {
    const QuizSetResult result = Offline("/quiz-sets") ? QuizSetResult::Fail(QorApiMessages::QuizNoConnection)
                                                       : QuizSetAnswer(storyId, haveVersion, version);
    if (onDone) onDone(result);
  });
}

Routine StubQorApi::PostSession(std::optional<SessionPackage> package, SessionDone onDone) {
  return Delayed(delaySeconds, [package = std::move(package), onDone = std::move(onDone)] {
    const SessionResult result =
        Offline("/sessions") ? SessionResult::Fail(QorApiMessages::SessionOffline, true) : SessionAnswer(package);
    if (onDone) onDone(result);
  });
}

}  // namespace qor
