/*
 * Sets the goal speed and the slightly lower winning pace, decides whether a run is heading for a
 * loss, and logs the challenge. SetGoal has to run first, because the projection and the log lines
 * read the two speeds it stores.
 */
#include "system/ChallengeSystem/RuntimeChallenges/SpeedUpChallenge.h"

#include <string>

#include "platform/core/World.h"
#include "platform/text/Format.h"
#include "system/DifficultySystem/DifficultyReferences.h"

namespace qor {

using platform::Format;

void SpeedUpChallenge::SetGoal(float cruisingSpeed, int difficulty) {
  // A table entry of 0.2 and a cruising speed of 3 m/s give a goal of 3.6 m/s and a winning pace
  // of 3.42 m/s.
  speedGoal = cruisingSpeed * (1 + DifficultyReferences::SpeedUp[difficulty]);
  limitSpeed = speedGoal * WinFraction;
}

bool SpeedUpChallenge::LosingProjection(float s, float projected, float target) const {
  // Between pace and goal the projected distance decides; at or above the goal speed the
  // projection is not a loss.
  return s < limitSpeed || (projected < target && s < speedGoal);
}

void SpeedUpChallenge::LogBegin() {
  auto& log = world().log();
  log.Info(Format("Challenge Baseline: {0:F1} km/t", speedGoal * 3.6f));
  log.Info("Begin Speed Up Challenge");
}

void SpeedUpChallenge::LogEvaluation(float projected, float target, float s, float rem, bool losing) {
  world().log().Info(Format("[SpeedUp] covered={0:F0} m proj={1:F0} m / target={2:F0} m | v={3:F1} km/t rem={4:F0}s → {5}",
                            distanceCovered, projected, target, s * 3.6f, rem,
                            std::string(losing ? "LOSE-PROJ" : "WIN-PROJ")));
}

void SpeedUpChallenge::LogEnd(float target) {
  world().log().Info(Format(
      "[Challenge END] SpeedUp → {0} | covered={1:F0} m / target={2:F0} m (win-pace={3:F1} km/t, goal={4:F1} km/t)",
      std::string(won() ? "WIN" : "LOSE"), distanceCovered, target, limitSpeed * 3.6f, speedGoal * 3.6f));
}

}  // namespace qor
