// The app's own random distributions: a seed gives one sequence in every build (the tables
// below were drawn by GCC's libstdc++, whose sequences the native runs were recorded with, and
// must come out the same from the WebAssembly build's library), the bounds hold, and the draws
// have the shape they promise.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "platform/services/Distributions.h"
#include "platform/services/Random.h"

using qor::platform::NormalDistribution;
using qor::platform::UniformInt;
using qor::platform::UniformUnit;

TEST(Distributions, AFixedSeedGivesAFixedSequence) {
  std::mt19937_64 dice(20261223);
  const UniformInt die(1, 6);
  std::vector<int> rolls;
  for (int i = 0; i < 16; ++i) rolls.push_back(die(dice));
  EXPECT_EQ(rolls, (std::vector<int>{3, 2, 5, 6, 2, 2, 6, 3, 1, 6, 5, 4, 2, 3, 2, 3}));

  std::mt19937_64 wide(7);
  const UniformInt span(-1000000, 1000000);
  std::vector<int> draws;
  for (int i = 0; i < 6; ++i) draws.push_back(span(wide));
  EXPECT_EQ(draws, (std::vector<int>{508771, 898603, -765172, 783827, -717457, -889814}));

  std::mt19937_64 gauss(99);
  NormalDistribution normal(0, 1);
  const double expected[] = {0.33932643699193255, -0.04616459108891538, -0.860127764365195, 0.40557667930454783,
                             -0.33941501078865494, 2.200089106016998,  -0.76823862590843772, 0.88793601902738073};
  for (double e : expected) EXPECT_DOUBLE_EQ(normal(gauss), e);
}

TEST(Distributions, TheRandomSourceRollsTheSameWithTheSameSeed) {
  qor::platform::Random a(5), b(5), c(6);
  std::vector<int> ra, rb, rc;
  for (int i = 0; i < 50; ++i) {
    ra.push_back(a.Range(0, 1000));
    rb.push_back(b.Range(0, 1000));
    rc.push_back(c.Range(0, 1000));
  }
  EXPECT_EQ(ra, rb);
  EXPECT_NE(ra, rc);
  std::mt19937_64 same(5);
  const UniformInt d(0, 999);
  for (int v : ra) EXPECT_EQ(v, d(same));
}

TEST(Distributions, UniformIntCoversItsRangeEvenly) {
  struct Case {
    int low, high;
  };
  for (const Case c : {Case{1, 6}, Case{-3, 3}, Case{0, 0}, Case{INT_MAX - 2, INT_MAX}, Case{INT_MIN, INT_MIN + 4}}) {
    std::mt19937_64 engine(static_cast<std::uint64_t>(c.high) * 31 + 1);
    const UniformInt d(c.low, c.high);
    std::map<int, int> counts;
    const int n = 7000;
    for (int i = 0; i < n; ++i) {
      const int v = d(engine);
      ASSERT_GE(v, c.low);
      ASSERT_LE(v, c.high);
      ++counts[v];
    }
    const auto values = static_cast<int>(static_cast<long long>(c.high) - c.low + 1);
    ASSERT_EQ(static_cast<int>(counts.size()), values) << c.low << ".." << c.high;
    for (const auto& [v, count] : counts) EXPECT_NEAR(count, n / values, n / values * 0.15) << v;
  }
  // The whole int range: both signs and the far ends of it.
  std::mt19937_64 engine(3);
  const UniformInt all(INT_MIN, INT_MAX);
  int negative = 0, extreme = 0;
  for (int i = 0; i < 4000; ++i) {
    const int v = all(engine);
    negative += v < 0;
    extreme += v < INT_MIN / 2 || v > INT_MAX / 2;
  }
  EXPECT_NEAR(negative, 2000, 200);
  EXPECT_NEAR(extreme, 2000, 200);
}

TEST(Distributions, NormalHasItsMeanAndSpread) {
  std::mt19937_64 engine(11);
  NormalDistribution normal(5.0, 2.0);
  const int n = 100000;
  double sum = 0, squares = 0;
  int withinOne = 0;
  for (int i = 0; i < n; ++i) {
    const double v = normal(engine);
    sum += v;
    squares += v * v;
    withinOne += std::fabs(v - 5.0) < 2.0;
  }
  const double mean = sum / n;
  EXPECT_NEAR(mean, 5.0, 0.03);
  EXPECT_NEAR(std::sqrt(squares / n - mean * mean), 2.0, 0.03);
  EXPECT_NEAR(static_cast<double>(withinOne) / n, 0.6827, 0.01);
}

TEST(Distributions, TheUnitDrawStaysBelowOne) {
  // An engine that gives the top value: divided by 2^64 it rounds up to 1.
  struct Top {
    using result_type = std::uint64_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return UINT64_MAX; }
    result_type operator()() { return UINT64_MAX; }
  } top;
  EXPECT_LT(UniformUnit(top), 1.0);
  EXPECT_GT(UniformUnit(top), 0.9999999);
}

#if defined(__GLIBCXX__)
// Against the library the native runs were recorded with, over many draws and ranges.
TEST(Distributions, DrawAsLibstdcxxDoes) {
  std::mt19937_64 a(42), b(42);
  for (const auto& [low, high] : {std::pair{0, 1}, std::pair{1, 6}, std::pair{-50, 49}, std::pair{0, 999999},
                                 std::pair{INT_MIN, INT_MAX}, std::pair{7, 7}, std::pair{0, (1 << 30) + 12345}}) {
    const UniformInt mine(low, high);
    std::uniform_int_distribution<int> theirs(low, high);
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(mine(a), theirs(b)) << low << ".." << high;
  }
  NormalDistribution mine(1.5, 0.25);
  std::normal_distribution<double> theirs(1.5, 0.25);
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(mine(a), theirs(b));
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(UniformUnit(a), unit(b));
}
#endif
