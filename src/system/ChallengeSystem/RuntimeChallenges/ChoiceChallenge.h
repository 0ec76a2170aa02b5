#pragma once
// Choice challenge: the pupil steers the story with their pace. From 7 s on the challenge
// samples the speed; three samples in a row clearly above the cruising speed (by the
// difficulty's speed-up share) switch it to FAST, three clearly below (by the slow-down
// share) to SLOW, each change with a spoken line and the music of that pace. After the
// feedback grace period an opening line tells the pupil which way they are going. At the end
// the outcome is whether the pace chosen over the whole challenge (more fast than slow
// samples: FAST, otherwise SLOW) is the one the challenge's type names.
//
// Lines are taken in turn from the list of the pace (the turn wraps to the first line past
// the end); an empty list, or an empty music path, changes the state without a sound.
#include <string>
#include <vector>

#include "system/ChallengeSystem/RuntimeChallenge.h"

namespace qor {

class ChoiceChallenge : public RuntimeChallenge {
 public:
  enum class ChallengeOutcome { SLOW = 0, KEEP = 1, FAST = 2 };
  enum class MusicTrack { SLOW = 0, NORMAL = 1, FAST = 2 };

  static constexpr float JudgingStartSeconds = 7;
  static constexpr int PaceWindow = 3;         // samples a pace check looks at
  static constexpr int ThresholdStep = 5;      // samples a change waits before the next check
  static constexpr int FirstThreshold = 3;

  float challengeBaseLine = 0;  // m/s
  ChallengeOutcome currentChallengeOutcome = ChallengeOutcome::KEEP;
  MusicTrack currentTrack = MusicTrack::NORMAL;
  int feedbackChecks = 0;
  int runtimeFeedbackThreshHold = FirstThreshold;

  static const char* OutcomeName(ChallengeOutcome o);

  bool IsFast(float speed) const;
  bool IsSlow(float speed) const;
  // Over the last three samples: FAST, SLOW or KEEP.
  ChallengeOutcome PaceCheck() const;
  // Over all samples: FAST when more are fast than slow, otherwise SLOW.
  ChallengeOutcome OverallEvaluation() const;
  // Appends a sample and runs the pace check when enough samples have come since the last change.
  void AddSample(float speed, double now);

  bool ended() const { return ended_; }
  bool won() const { return won_; }
  // Lines spoken so far (audio paths), for hosts and tests.
  const std::vector<std::string>& linesPlayed() const { return lines_; }

 protected:
  void Start() override;
  void Update() override;

 private:
  void RunPaceCheck();
  void GiveOpeningFeedback();
  void PlayLine(const std::vector<std::string>& lines);
  void SwitchMusic(MusicTrack track, const std::string& path, const char* logLine);
  void EndChallenge();

  std::vector<std::string> lines_;
  bool ended_ = false;
  bool won_ = false;
};

}  // namespace qor
