/*
 * Keeps one mutable record of a run and turns it into a package of score, session data and
 * activity. Begin resets the record, the recording calls change it only while it is active, and
 * Build copies it out without altering it. End clears the active flag before building, so a run
 * yields one final package while its values stay readable. Validate and WallSeconds look at a
 * package alone, so one can be checked long after its run was replaced.
 */
#include "system/ClassSystem/QorRun.h"

#include <algorithm>

#include "platform/core/World.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/Random.h"
#include "platform/text/Format.h"
#include "system/ClassSystem/QorScore.h"
#include "system/ClassSystem/QorTrace.h"
#include "system/ClassSystem/PackageNumbers.h"

namespace qor {

using platform::World;

namespace {

// May be null when the service is not registered; both users check before reading from it.
const platform::DeviceInfo* Device() { return World::Current().services().Find<platform::DeviceInfo>(); }

// NaN and negative values count as 0.
double NonNegative(double v) { return v > 0 ? v : 0; }

void TraceNote(std::string_view kind, const std::string& detail) { QorTrace::Note(kind, detail); }

// "mobil" (cellular data), "wifi" (local network), "ingen" (no network), "?" (unknown).
std::string NetworkState() { return QorTrace::Network(); }

}  // namespace

// The record belongs to the current world, so every call that reaches it needs one.
QorRun::State& QorRun::state() { return World::Current().Static<State>(); }

std::string QorRun::NewSessionId() {
  // Never from the seeded game source: two runs with the same seed (two simulator runs, two
  // phones) would share an id, and the later package would replace the earlier one in the
  // queue and on the server.
  return platform::Random::SystemUuid4();
}

void QorRun::Begin(std::string_view story, int difficultyIndex) { Begin(story, 0, difficultyIndex); }

void QorRun::Begin(std::string_view story, int chapterNumber, int difficultyIndex) {
  auto& s = state();
  s.active = true;
  s.sessionId = NewSessionId();
  s.startedUtc = UtcClock::Now();
  s.storyId = std::string(story);
  // 0 stands for an unknown chapter, and QorSessionFlow::Questions relies on that to fall back to
  // the chapter in focus.
  s.chapter = std::max(0, chapterNumber);
  s.difficulty = std::clamp(difficultyIndex, 0, 2);
  // The counters are cleared here rather than in End, because the getters still serve the finished
  // run's values after End.
  s.distanceM = s.steps = s.durationS = 0;
  s.stops = s.quizCorrect = s.quizTotal = 0;
  s.challenges.clear();
  World::Current().log().Info("[QOR] Run started -- session " + s.sessionId + ", " + s.storyId + " ch. " +
                              std::to_string(s.chapter));
  QorTrace::Begin(s.sessionId, s.storyId, s.difficulty);
}

std::optional<SessionPackage> QorRun::End(bool chapterCompleted) {
  auto& s = state();
  if (!s.active) {
    World::Current().log().Warning("[QOR] End() without a started run.");
    return std::nullopt;
  }
  // Build does not look at this flag, so it can be cleared first. A second End then takes the
  // warning path instead of giving a duplicate package.
  s.active = false;
  SessionPackage package = Build(chapterCompleted, SessionBlock::Final);
  QorTrace::End(package);
  return package;
}

std::optional<SessionPackage> QorRun::Snapshot() {
  if (!state().active) return std::nullopt;
  // A snapshot carries no completion bonus, and its in-progress status exempts it from the minimum
  // length in Validate.
  return Build(false, SessionBlock::InProgress);
}

// Does not check that a run is active. Before the first Begin the session id is empty, and
// Validate refuses such a package.
SessionPackage QorRun::Build(bool chapterCompleted, std::string_view status) {
  const auto& s = state();
  SessionPackage p;
  // The score is worked out from the run's own totals, not from the converted figures that go into
  // the activity block below.
  p.score = QorScore::Calculate(chapterCompleted, s.distanceM, ChallengesWon(), s.difficulty, s.quizCorrect,
                                s.quizTotal);
  p.session = SessionBlock{s.sessionId,
                           Iso8601(s.startedUtc),
                           Iso8601(UtcClock::Now()),
                           s.storyId,
                           chapterCompleted,
                           QorScore::DifficultyName(s.difficulty),
                           std::string(status),
                           s.chapter};
  // Steps and seconds are summed as doubles and converted only here. Ten intervals of 0.4 s
  // therefore count as 4 s, where rounding each one would have given 0.
  p.activity = ActivityBlock{TenthHalfEven(s.distanceM), SaturatingRound(s.steps), SaturatingRound(s.durationS), s.stops};
  p.challenges = s.challenges;
  p.quiz = QuizBlock{s.quizCorrect, s.quizTotal};
  const auto* device = Device();
  p.client = ClientBlock{device ? device->appVersion : std::string(), PlatformName(), NetworkState()};
  return p;
}

void QorRun::AddInterval(float metres, float stepsInInterval, float seconds) {
  auto& s = state();
  if (!s.active) return;
  // The comparison is false for NaN as well as for negative values, so one bad reading cannot
  // spoil the running sum.
  if (metres > 0) s.distanceM += metres;
  if (stepsInInterval > 0) s.steps += stepsInInterval;
  if (seconds > 0) s.durationS += seconds;
}

// Overwrites whatever AddInterval has summed so far, so the totals passed in must cover the whole
// run and not just the latest stretch.
void QorRun::SetTotals(float metres, float steps, float seconds) {
  auto& s = state();
  if (!s.active) return;
  s.distanceM = NonNegative(metres);
  s.steps = NonNegative(steps);
  s.durationS = NonNegative(seconds);
}

void QorRun::NoteStop() {
  auto& s = state();
  if (!s.active) return;
  s.stops += 1;
  TraceNote("stop", "stops=" + std::to_string(s.stops));
}

void QorRun::NoteChallenge(std::string_view type, bool passed) {
  auto& s = state();
  if (!s.active) return;
  s.challenges.push_back(ChallengeBlock{type.empty() ? std::string("Challenge") : std::string(type), passed});
  // The new outcome is already in the list, so the count in this note includes it.
  TraceNote("challenge", s.challenges.back().type + (passed ? " won" : " lost") + " -- won so far " +
                             std::to_string(ChallengesWon()));
}

void QorRun::SetQuiz(int correct, int total) {
  auto& s = state();
  if (!s.active) return;
  // The total is settled first because it is the upper bound of the clamp, which needs a bound of
  // at least 0. SetQuiz(5, 3) stores 3 of 3, and SetQuiz(2, -1) stores 0 of 0.
  s.quizTotal = std::max(0, total);
  s.quizCorrect = std::clamp(correct, 0, s.quizTotal);
  TraceNote("quiz", std::to_string(s.quizCorrect) + " of " + std::to_string(s.quizTotal));
}

std::optional<std::string> QorRun::Validate(const std::optional<SessionPackage>& package) {
  if (!package) return std::string("Pakken mangler et session-id.");
  return Validate(*package);
}

std::optional<std::string> QorRun::Validate(const SessionPackage& p) {
  // A package always holds its session, activity and score blocks, so of the rules on absent
  // parts only the one on a missing session id can fail.
  if (p.session.id.empty()) return std::string("Pakken mangler et session-id.");
  const int duration = p.activity.duration_s;
  // Either measure of time is enough: 5 counted seconds within 40 seconds on the clock pass, while
  // 5 within 12 are refused. Snapshots skip the rule because their run is still going on.
  if (p.session.status != SessionBlock::InProgress && duration < MinDurationSeconds &&
      WallSeconds(p) < MinDurationSeconds)
    return "Løbet var for kort til at tælle med (under " + std::to_string(MinDurationSeconds) + " sekunder).";
  // With no counted seconds there is no speed to judge, and the division would be by zero.
  if (duration > 0) {
    const float speed = p.activity.distance_m / static_cast<float>(duration);
    // The limit itself is allowed: 160 m in 20 s is 8 m/s and passes, 200 m in 20 s is 10 m/s and
    // does not.
    if (speed > MaxSpeedMps)
      return "Farten ser ikke rigtig ud (" + platform::FixedPoint(speed, 1) + " m/s). Resultatet sendes ikke.";
  }
  if (p.score.points < 0 || p.score.points > MaxPoints)
    return "Pointtallet ligger uden for det tilladte (0-" + std::to_string(MaxPoints) + ").";
  return std::nullopt;
}

double QorRun::WallSeconds(const SessionPackage& package) {
  const auto started = UtcClock::Parse(package.session.started_at);
  const auto ended = UtcClock::Parse(package.session.ended_at);
  // An unreadable time counts as no elapsed time, which leaves the counted duration alone to meet
  // the minimum length.
  if (!started || !ended) return 0;
  // If the phone's clock was set back during the run, the difference is negative and becomes 0.
  return std::max(0.0, std::chrono::duration<double>(*ended - *started).count());
}

int QorRun::ChallengesWon() {
  const auto& c = state().challenges;
  return static_cast<int>(std::count_if(c.begin(), c.end(), [](const ChallengeBlock& b) { return b.passed; }));
}

std::string QorRun::PlatformName() {
  const auto* device = Device();
  return device && !device->operatingSystem.empty() ? device->operatingSystem : "unknown";
}

bool QorRun::IsActive() { return state().active; }
const std::string& QorRun::SessionId() { return state().sessionId; }
double QorRun::DistanceM() { return state().distanceM; }
double QorRun::DurationS() { return state().durationS; }
const std::string& QorRun::StoryId() { return state().storyId; }
int QorRun::Chapter() { return state().chapter; }
int QorRun::Difficulty() { return state().difficulty; }

}  // namespace qor
