#pragma once
// The points of a run: a completion bonus, a point per 10 metres and 25 points per challenge
// won (scaled by the difficulty), all multiplied by the quiz factor, which grows by 0.1 per
// correct answer. Pure functions of their arguments.
#include <string>

#include "system/ClassSystem/SessionPackage.h"

namespace qor {

class QorScore {
 public:
  static constexpr int PointsPerChallenge = 25;
  static constexpr int CompletionBonus = 100;
  static constexpr double MetresPerPoint = 10.0;

  // 2 → 1.5, 1 → 1.25, anything else → 1.0.
  static double DifficultyFactor(int difficulty);
  // 2 → "hard", 1 → "medium", anything else → "easy".
  static std::string DifficultyName(int difficulty);
  // Bonus + metres / 10 + factor × 25 per challenge won; negative inputs count as 0.
  static double BasePoints(bool chapterCompleted, double distanceM, int challengesWon, int difficulty);
  // (correct + 10) / 10, correct at least 0 and at most `total` when there is a total.
  static double QuizFactor(int correct, int total);
  // base × factor rounded half away from zero; a product beyond the int range stops at its
  // bound, one that is not a number gives the lowest int. Either is refused by the check.
  static int Points(double basePoints, double quizFactor);
  // The score block; the points come from the unnarrowed values.
  static ScoreBlock Calculate(bool chapterCompleted, double distanceM, int challengesWon, int difficulty,
                              int quizCorrect, int quizTotal);
};

}  // namespace qor
