/*
 * Turns a run's figures into points: BasePoints sums bonus, distance and challenges, QuizFactor
 * gives the multiplier, and Calculate joins them through Points. No state is kept.
 */
#include "system/ClassSystem/QorScore.h"

#include <algorithm>
#include <limits>

#include "system/ClassSystem/PackageNumbers.h"

namespace qor {

double QorScore::DifficultyFactor(int difficulty) {
  switch (difficulty) {
    case 2: return 1.5;
    case 1: return 1.25;
    default: return 1.0;
  }
}

std::string QorScore::DifficultyName(int difficulty) {
  switch (difficulty) {
    case 2: return "hard";
    case 1: return "medium";
    default: return "easy";
  }
}

double QorScore::BasePoints(bool chapterCompleted, double distanceM, int challengesWon, int difficulty) {
  const double bonus = chapterCompleted ? CompletionBonus : 0;
  const double metres = distanceM > 0 ? distanceM : 0;  // NaN counts as 0
  const double challenges = static_cast<double>(std::max(0, challengesWon)) * PointsPerChallenge;
  return bonus + metres / MetresPerPoint + DifficultyFactor(difficulty) * challenges;
}

double QorScore::QuizFactor(int correct, int total) {
  int counted = std::max(0, correct);
  // Without a total there is no cap, so 3 correct of 0 still gives 1.3.
  if (total >= 1) counted = std::min(counted, total);
  return (static_cast<double>(counted) + 10) / 10;
}

int QorScore::Points(double basePoints, double quizFactor) {
  return SaturatingRound(basePoints * quizFactor, std::numeric_limits<int>::min());
}

ScoreBlock QorScore::Calculate(bool chapterCompleted, double distanceM, int challengesWon, int difficulty,
                               int quizCorrect, int quizTotal) {
  // A completed chapter of 2000 m with two challenges won on medium gives 100 + 200 + 1.25 × 50 =
  // 362.5. With 2 of 3 answers correct the factor is 1.2, which makes 435 points.
  const double base = BasePoints(chapterCompleted, distanceM, challengesWon, difficulty);
  const double factor = QuizFactor(quizCorrect, quizTotal);
  return ScoreBlock{SaturatingFloat(base), SaturatingFloat(factor), Points(base, factor)};
}

}  // namespace qor
