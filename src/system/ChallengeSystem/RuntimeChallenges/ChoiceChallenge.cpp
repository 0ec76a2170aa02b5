/*
 * Judges which way the pupil steers by pace and reports whether that matches the wanted type.
 * Update feeds speed samples to AddSample, which runs the pace check over the newest ones once the
 * sample count passes a threshold; a change of pace brings a line and music. The opening line and
 * the final result instead weigh the whole sample list. Samples are stored as raw speeds and
 * classified anew on each look, so they follow the current baseline and difficulty.
 */
#include "system/ChallengeSystem/RuntimeChallenges/ChoiceChallenge.h"

#include <cmath>
#include <string>

#include "platform/core/World.h"
#include "platform/text/Format.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/DataCollection/DataCollection.h"
#include "system/DifficultySystem/DifficultyReferences.h"

namespace qor {

const char* ChoiceChallenge::OutcomeName(ChallengeOutcome o) {
  switch (o) {
    case ChallengeOutcome::SLOW: return "SLOW";
    case ChallengeOutcome::KEEP: return "KEEP";
    case ChallengeOutcome::FAST: return "FAST";
  }
  return "KEEP";
}

// Without a cruising speed there is nothing to be faster or slower than: a sample then counts
// as neither, instead of every moving pupil counting as fast against 0.
bool ChoiceChallenge::IsFast(float speed) const {
  if (challengeBaseLine <= 0) return false;
  const int d = DifficultyReferences::Clamp(Difficulty());
  // The limit itself counts as fast: with a baseline of 2 m/s and a share of 0.25, 2.5 m/s
  // qualifies.
  return speed >= challengeBaseLine * (1 + DifficultyReferences::SpeedUp[static_cast<std::size_t>(d)]);
}

bool ChoiceChallenge::IsSlow(float speed) const {
  if (challengeBaseLine <= 0) return false;
  const int d = DifficultyReferences::Clamp(Difficulty());
  // Mirror of IsFast: the same baseline and a share of 0.25 make 1.5 m/s or less slow.
  return speed <= challengeBaseLine * (1 - DifficultyReferences::SlowDown[static_cast<std::size_t>(d)]);
}

// One sample between the two limits is enough to turn the answer to KEEP, as is a list shorter
// than the window.
ChoiceChallenge::ChallengeOutcome ChoiceChallenge::PaceCheck() const {
  const auto window = static_cast<std::size_t>(PaceWindow);
  if (speedSamples.size() < window) return ChallengeOutcome::KEEP;
  bool allFast = true, allSlow = true;
  for (std::size_t i = speedSamples.size() - window; i < speedSamples.size(); ++i) {
    allFast = allFast && IsFast(speedSamples[i]);
    allSlow = allSlow && IsSlow(speedSamples[i]);
  }
  return allFast ? ChallengeOutcome::FAST : allSlow ? ChallengeOutcome::SLOW : ChallengeOutcome::KEEP;
}

// Samples that are neither fast nor slow have no vote, and a tie goes to SLOW: 2 fast, 2 slow and
// 6 neutral give SLOW, as does an empty list. KEEP is not a possible result.
ChoiceChallenge::ChallengeOutcome ChoiceChallenge::OverallEvaluation() const {
  int fast = 0, slow = 0;
  for (float s : speedSamples) {
    fast += IsFast(s) ? 1 : 0;
    slow += IsSlow(s) ? 1 : 0;
  }
  return fast > slow ? ChallengeOutcome::FAST : ChallengeOutcome::SLOW;
}

void ChoiceChallenge::Start() {
  auto& log = world().log();
  // May be zero when no cruising speed is known yet; AddSample then asks again.
  challengeBaseLine = LatestCruisingSpeed();
  log.Info("Challenge baseline: " + platform::ShortestFloat(challengeBaseLine));
  currentChallengeOutcome = ChallengeOutcome::KEEP;
  // The speed challenges' timings: samples once a second, the opening line after the grace
  // period, when there are samples to judge.
  ReadTimings();
  // No rewind handler here, so the challenge clock runs forward or stands still.
  SubscribeEvents(false);
  log.Info("Begin Choice Challenge");
  runChallenge = true;
  currentTrack = MusicTrack::NORMAL;
  feedbackChecks = 0;
  runtimeFeedbackThreshHold = FirstThreshold;
}

void ChoiceChallenge::Update() {
  if (!runChallenge || ended_) return;
  const float dt = world().clock().deltaTime;
  timer += dt;
  if (timer >= JudgingStartSeconds) {
    feedbackGracePeriodeTimer += dt;
    if (timer >= cumulativeSampleInterval) {
      // Truncation ties samples to whole seconds so that frame overshoot does not add up: with a 1
      // s interval, a sample at 7.02 s makes the next due at 8 s, not 8.02 s.
      cumulativeSampleInterval = sampleInterval + std::trunc(timer);
      AddSample(CurrentSpeed(), Now());
    }
  }
  // Comes before the opening feedback and returns, because EndChallenge has already handed over to
  // the next step and destroyed the game object.
  if (timer >= challengeData.duration) {
    runChallenge = false;
    EndChallenge();
    return;
  }
  // The grace timer starts at JudgingStartSeconds and is set back by a pace change, which delays
  // the opening. With a 10 s grace period and a 60 s duration, the opening can come from about 17
  // s and must come before 50 s.
  if (feedbackGracePeriodeTimer >= feedbackGracePeriode && challengeData.duration - timer - feedbackGracePeriode > 0 &&
      !_feedbackInitiated) {
    feedbackGracePeriodeTimer = 0;
    GiveOpeningFeedback();
  }
}

void ChoiceChallenge::AddSample(float speed, double now) {
  if (challengeBaseLine <= 0) {
    // Started before the estimator had a cruising speed: judge from the first one it gives.
    challengeBaseLine = LatestCruisingSpeed();
    if (challengeBaseLine > 0) world().log().Info("Challenge baseline: " + platform::ShortestFloat(challengeBaseLine));
  }
  speedSamples.push_back(speed);
  timeSamples.push_back(static_cast<float>(now));
  // Strictly greater, so the first check runs at the fourth sample. A change there sets the
  // threshold to 4 + 5 = 9, and the next check waits for the tenth.
  if (static_cast<int>(speedSamples.size()) > runtimeFeedbackThreshHold) RunPaceCheck();
}

void ChoiceChallenge::RunPaceCheck() {
  auto& log = world().log();
  const ChallengeOutcome pace = PaceCheck();
  // KEEP does not clear the current outcome: after FAST, a neutral stretch followed by more fast
  // samples stays silent, and just a turn to SLOW is announced. The threshold is not moved either,
  // so the check runs again at the next sample.
  if (pace == ChallengeOutcome::KEEP || pace == currentChallengeOutcome) return;
  if (pace == ChallengeOutcome::FAST) {
    log.Info("RuntimeFeedback: Player is inreasing speed");
    PlayLine(challengeData.SpeedUpFeedback);
    // The track is compared separately because the opening feedback can change the outcome without
    // touching the music, so the wanted music may already be playing.
    if (currentTrack != MusicTrack::FAST) SwitchMusic(MusicTrack::FAST, challengeData.SpeedUpMusic, "Fade to fast music");
  } else {
    log.Info("RuntimeFeedback: Player is slowing speed");
    PlayLine(challengeData.SlowDownFeedback);
    if (currentTrack != MusicTrack::SLOW) SwitchMusic(MusicTrack::SLOW, challengeData.SlowDownMusic, "Fade to slow music");
  }
  currentChallengeOutcome = pace;
  feedbackChecks += 1;
  runtimeFeedbackThreshHold = static_cast<int>(speedSamples.size()) + ThresholdStep;
  feedbackGracePeriodeTimer = 0;
}

void ChoiceChallenge::SwitchMusic(MusicTrack track, const std::string& path, const char* logLine) {
  world().log().Info(logLine);
  if (!path.empty())
    AudioSystem::PlayAudio(TrackType::Music, AudioSystem::LoadClip(path), true, AudioFade::CrossFade, false);
  currentTrack = track;
}

// Runs once per challenge. Storing the overall outcome as the current one means that later pace
// checks speak when the pupil departs from what was just announced.
void ChoiceChallenge::GiveOpeningFeedback() {
  _feedbackInitiated = true;
  const ChallengeOutcome overall = OverallEvaluation();
  world().log().Info(OutcomeName(overall));
  switch (overall) {
    case ChallengeOutcome::SLOW: PlayLine(challengeData.SlowDownFeedback); break;
    case ChallengeOutcome::KEEP: PlayLine(challengeData.KeepPaceFeedback); break;
    case ChallengeOutcome::FAST: PlayLine(challengeData.SpeedUpFeedback); break;
  }
  feedbackChecks += 1;
  currentChallengeOutcome = overall;
  runtimeFeedbackThreshHold = static_cast<int>(speedSamples.size()) + ThresholdStep;
}

void ChoiceChallenge::PlayLine(const std::vector<std::string>& lines) {
  if (lines.empty()) return;  // nothing to say; the turn stays where it is
  // The turn counter is shared by the lists of all paces and is advanced by the callers after the
  // line. A third change thus asks for index 2, which in a two-line list wraps to 0.
  if (feedbackChecks < 0 || feedbackChecks >= static_cast<int>(lines.size())) feedbackChecks = 0;
  const std::string& path = lines[static_cast<std::size_t>(feedbackChecks)];
  // Recorded before loading, so the list holds the chosen paths, whether or not a clip was found.
  lines_.push_back(path);
  AudioSystem::PlayAudio(TrackType::Gameplay, AudioSystem::LoadClip(path), false, AudioFade::None, true);
}

void ChoiceChallenge::EndChallenge() {
  // Blocks Update for good, even if a resume event sets `runChallenge` again.
  ended_ = true;
  DataCollection::AddCHSpeed(speedSamples);
  DataCollection::AddCHSpeedStamps(timeSamples);
  const ChallengeOutcome overall = OverallEvaluation();
  // Compares the numeric values of two separate enums, so renumbering either one changes who wins.
  won_ = static_cast<int>(challengeData.type) == static_cast<int>(overall);
  world().log().Info(platform::Format("[Challenge END] Choice → {0} | wanted {1}, chose {2} ({3} samples)",
                                      std::string(won_ ? "WIN" : "LOSE"),
                                      std::string(ChallengeTypeName(challengeData.type)),
                                      std::string(OutcomeName(overall)), speedSamples.size()));
  ReportEnd(won_, "Choice");  // the next step begins within this call
  AudioSystem::FadeOutTrack(TrackType::Music);
  UnsubscribeEvents();
  world().scene().Destroy(&gameObject());
}

}  // namespace qor
