#pragma once
// The record of the run being played (one chapter from its start to its end or abandonment):
// its identity, start time, story, chapter and difficulty, the distance, steps and counted
// time, the stops, every challenge outcome and the quiz result. At the end it becomes a
// SessionPackage with its points; Validate says whether a package is plausible enough to be
// queued or sent.
//
// One run at a time, process-wide; Begin replaces a run that is still recording. The last
// run's values stay readable after End until the next Begin. The calls that record data do
// nothing while no run is recording.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/ClassSystem/SessionPackage.h"
#include "system/ClassSystem/UtcClock.h"

namespace qor {

class QorRun {
 public:
  static constexpr int MinDurationSeconds = 15;
  static constexpr float MaxSpeedMps = 8.0f;
  static constexpr int MaxPoints = 5000;

  // A new run with a fresh version-4 session id: story wire name (may be empty), 1-based
  // chapter number (0 when unknown, never negative), difficulty index clamped to 0..2.
  static void Begin(std::string_view story, int difficultyIndex);
  static void Begin(std::string_view story, int chapterNumber, int difficultyIndex);
  // Stops recording and returns the final package; none (with a warning) without a run.
  static std::optional<SessionPackage> End(bool chapterCompleted);
  // The running run's package with status "in_progress"; none without a run. The run goes on.
  static std::optional<SessionPackage> Snapshot();
  // A package of the current values, ended now; later changes to the run leave it as it is.
  static SessionPackage Build(bool chapterCompleted, std::string_view status);

  // Adds each value that is above 0 to the distance, steps and counted seconds.
  static void AddInterval(float metres, float stepsInInterval, float seconds);
  // Replaces the three totals (each at least 0); the run totals push theirs here.
  static void SetTotals(float metres, float steps, float seconds);
  static void NoteStop();
  // One finished challenge: its kind ("Challenge" when empty) and whether it was won.
  static void NoteChallenge(std::string_view type, bool passed);
  // Total at least 0, correct within 0..total.
  static void SetQuiz(int correct, int total);

  // The Danish message of the first plausibility rule the package breaks, or none.
  static std::optional<std::string> Validate(const std::optional<SessionPackage>& package);
  static std::optional<std::string> Validate(const SessionPackage& package);
  // Seconds from started_at to ended_at, at least 0; 0 when either does not read as a time.
  static double WallSeconds(const SessionPackage& package);
  static int ChallengesWon();
  static std::string Iso8601(UtcClock::Time utc) { return UtcClock::Iso8601(utc); }
  // The operating system's description, "unknown" when there is none.
  static std::string PlatformName();

  static bool IsActive();
  static const std::string& SessionId();
  static double DistanceM();
  static double DurationS();
  static const std::string& StoryId();
  static int Chapter();
  static int Difficulty();

 private:
  struct State {
    bool active = false;
    std::string sessionId;
    UtcClock::Time startedUtc{};
    std::string storyId;
    int chapter = 0;
    int difficulty = 0;
    double distanceM = 0;
    double steps = 0;
    double durationS = 0;
    int stops = 0;
    std::vector<ChallengeBlock> challenges;
    int quizCorrect = 0;
    int quizTotal = 0;
  };
  static State& state();
  static std::string NewSessionId();
};

}  // namespace qor
