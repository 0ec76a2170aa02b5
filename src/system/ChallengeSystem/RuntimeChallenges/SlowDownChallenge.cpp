/*
 * Sets the goal speed and the ceiling just above it, decides whether a run is heading for a loss,
 * and logs the challenge. SetGoal has to run first, because the projection and the log lines read
 * the two speeds it stores.
 */
#include "system/ChallengeSystem/RuntimeChallenges/SlowDownChallenge.h"

#include <string>

#include "platform/core/World.h"
#include "platform/text/Format.h"
#include "system/DifficultySystem/DifficultyReferences.h"

namespace qor {

using platform::Format;

void SlowDownChallenge::SetGoal(float cruisingSpeed, int difficulty) {
  // A table entry of 0.2 and a cruising speed of 3 m/s give a goal of 2.4 m/s and a ceiling of
  // 2.52 m/s.
  speedGoal = cruisingSpeed * (1 - DifficultyReferences::SlowDown[difficulty]);
  limitSpeed = speedGoal * CeilingFactor;
}

bool SlowDownChallenge::LosingProjection(float s, float projected, float target) const {
  // Between goal and ceiling the projected distance decides; at or below the goal speed the
  // projection is not a loss.
  return s > limitSpeed || (projected > target && s > speedGoal);
}

void SlowDownChallenge::LogBegin() {
  auto& log = world().log();
  log.Info("Challenge Baseline: " + platform::ShortestFloat(speedGoal));
  log.Info("Begin Slow Down Challenge");
}

void SlowDownChallenge::LogEvaluation(float projected, float target, float s, float rem, bool losing) {
  world().log().Info(Format("[SlowDown] covered={0:F1} proj={1:F1} / target={2:F1} | v={3:F1} rem={4:F0}s → {5}",
                            distanceCovered, projected, target, s, rem,
                            std::string(losing ? "LOSE-PROJ" : "WIN-PROJ")));
}

void SlowDownChallenge::LogEnd(float target) {
  world().log().Info(Format(
      "[Challenge END] SlowDown → {0} | covered={1:F0} m / loft={2:F0} m (loft-pace={3:F1} km/t, goal={4:F1} km/t)",
      std::string(won() ? "WIN" : "LOSE"), distanceCovered, target, limitSpeed * 3.6f, speedGoal * 3.6f));
}

}  // namespace qor
