/*
 * Pins the score arithmetic with tables of inputs and expected results. Base points are 100 for a
 * completed chapter, plus a tenth of the metres, plus 25 per won challenge times the difficulty
 * factor; the quiz then multiplies them by a factor from 1.0 upwards, and the product is rounded
 * to whole points. The first four tests take these steps one at a time, and the last two run them
 * chained through Calculate. No fixture or shared state is involved.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "system/ClassSystem/QorScore.h"

using namespace qor;

TEST(QorScore, DifficultyFactorAndNameKnowThreeLevelsAndTreatEveryOtherAsEasy) {
  const struct {
    int difficulty;
    double factor;
    const char* name;
  } rows[] = {{0, 1.0, "easy"}, {1, 1.25, "medium"}, {2, 1.5, "hard"}, {3, 1.0, "easy"},
              {7, 1.0, "easy"}, {-1, 1.0, "easy"}};
  for (const auto& r : rows) {
    // Exact comparison holds here because 1.0, 1.25 and 1.5 have exact binary forms.
    EXPECT_EQ(QorScore::DifficultyFactor(r.difficulty), r.factor) << r.difficulty;
    EXPECT_EQ(QorScore::DifficultyName(r.difficulty), r.name) << r.difficulty;
  }
}

TEST(QorScore, TheDifficultyScalesOnlyTheChallengePoints) {
  const struct {
    bool completed;
    double metres;
    int won;
    int difficulty;
    double base;
  } rows[] = {
      {true, 1234.56, 3, 1, 100 + 123.456 + 1.25 * 75},
      {false, 1234.56, 3, 1, 123.456 + 1.25 * 75},
      {true, 0, 0, 2, 100},            // the bonus is not scaled
      {false, 500, 0, 2, 50},          // nor are the metres
      {false, 0, 4, 2, 150},           // 1.5 × 4 × 25
      {false, -80, -2, 1, 0},          // negative inputs count as 0
      {true, std::nan(""), 1, 0, 125}, // a distance that is not a number counts as 0
  };
  for (const auto& r : rows)
    EXPECT_NEAR(QorScore::BasePoints(r.completed, r.metres, r.won, r.difficulty), r.base, 1e-9)
        << r.completed << " " << r.metres << " m " << r.won << " won, level " << r.difficulty;
}

// The last row adds 10.0 and not 10, so the sum is made in double: the int maximum plus 10 would
// overflow.
TEST(QorScore, TheQuizFactorGrowsByATenthPerCorrectAnswerCappedAtTheTotal) {
  const struct {
    int correct, total;
    double factor;
  } rows[] = {{10, 10, 2.0}, {4, 4, 1.4}, {0, 10, 1.0}, {0, 0, 1.0}, {7, 10, 1.7},
              {5, 0, 1.5},    // no cap without a total
              {12, 10, 2.0},  // capped at the total
              {3, -2, 1.3},   // a negative total caps nothing
              {-4, 10, 1.0},  // negative answers count as 0
              {std::numeric_limits<int>::max(), 0, (std::numeric_limits<int>::max() + 10.0) / 10}};
  for (const auto& r : rows)
    EXPECT_DOUBLE_EQ(QorScore::QuizFactor(r.correct, r.total), r.factor) << r.correct << " of " << r.total;
}

TEST(QorScore, PointsRoundHalvesAwayFromZeroAndStopAtTheIntRange) {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  const struct {
    double base, factor;
    // A product that is not a number ends at the lower limit, while 2147483647.4 still rounds to
    // the largest int itself.
    int points;
  } rows[] = {
      {172.5, 1.0, 173},  // not 172: halves go away from zero, not to even
      {173.5, 1.0, 174},  {172.4999, 1.0, 172}, {0.5, 1.0, 1},  {2.5, 1.0, 3},
      {-172.5, 1.0, -173}, {115, 1.5, 173},     {317.206, 1.7, 539},
      {1e300, 2.0, kMax},  // far beyond the int range: the largest int, not a wrapped number
      {2147483647.4, 1.0, kMax}, {2147483648.0, 1.0, kMax}, {-1e300, 1.0, kMin},
      {std::numeric_limits<double>::infinity(), 1.0, kMax}, {std::nan(""), 1.0, kMin},
  };
  for (const auto& r : rows) EXPECT_EQ(QorScore::Points(r.base, r.factor), r.points) << r.base << " × " << r.factor;
}

TEST(QorScore, TheWorkedExampleGives539PointsFromTheUnnarrowedValues) {
  // The base is 100 + 123.456 + 1.25 × 75 = 317.206, the factor 1 + 7/10 = 1.7, and their product
  // 539.2502 rounds to 539. The two float fields are compared with float literals, since 317.206
  // as a double differs from its float.
  const ScoreBlock s = QorScore::Calculate(true, 1234.56, 3, 1, 7, 10);
  EXPECT_EQ(s.base_points, 317.206f);
  EXPECT_EQ(s.quiz_factor, 1.7f);
  EXPECT_EQ(s.points, 539);

  // 115 × 1.5 is exactly 172.5 and rounds up to 173.
  const ScoreBlock tie = QorScore::Calculate(true, 150, 0, 0, 5, 0);  // 115 × 1.5 = 172.5
  EXPECT_EQ(tie.points, 173);
}

TEST(QorScore, AnInfiniteDistanceGivesTheLargestPointsAndAFiniteBlock) {
  const ScoreBlock s = QorScore::Calculate(true, std::numeric_limits<double>::infinity(), 0, 0, 0, 0);
  EXPECT_EQ(s.points, std::numeric_limits<int>::max());
  EXPECT_EQ(s.base_points, std::numeric_limits<float>::max()) << "stays a JSON number";
  // 1e300 is finite as a double but above the largest float, so base_points is held at the limit
  // even without an infinite input.
  const ScoreBlock big = QorScore::Calculate(false, 1e300, 0, 0, 0, 0);
  EXPECT_EQ(big.points, std::numeric_limits<int>::max());
  EXPECT_EQ(big.base_points, std::numeric_limits<float>::max());
}
