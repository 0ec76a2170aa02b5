// Numbers as text: the same characters on every standard library, since the saved record, the
// result package and the trace compare and parse them as text. The tables hold the values
// where the forms in use disagree (a shortest form switches to an exponent at different
// places in different libraries: 1e+05 here, "100000" in others), the extremes and the
// neighbours of powers of two, where the shortest digits are not the nearest ones. Where the
// standard library has floating-point std::to_chars, the results are also checked against it
// over many random values.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "platform/text/NumberText.h"

using qor::platform::FromChars;
using qor::platform::ToChars;

namespace {

template <class T>
std::string Text(T value) {
  char buf[64];
  const auto r = ToChars(buf, buf + sizeof buf, value);
  EXPECT_EQ(r.ec, std::errc());
  return std::string(buf, r.ptr);
}

template <class T>
std::string Text(T value, std::chars_format format) {
  char buf[400];
  const auto r = ToChars(buf, buf + sizeof buf, value, format);
  EXPECT_EQ(r.ec, std::errc());
  return std::string(buf, r.ptr);
}

std::string Text(double value, std::chars_format format, int precision) {
  char buf[400];
  const auto r = ToChars(buf, buf + sizeof buf, value, format, precision);
  EXPECT_EQ(r.ec, std::errc());
  return std::string(buf, r.ptr);
}

template <class To, class From>
To Bits(From f) {
  To t;
  std::memcpy(&t, &f, sizeof t);
  return t;
}

}  // namespace

TEST(NumberText, ShortestDoubleIsTheShorterOfFixedAndExponentForm) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.1, "0.1"},
      {0.3, "0.3"},
      {0.30000000000000004, "0.30000000000000004"},
      {1.0 / 3, "0.3333333333333333"},
      {2.0 / 3, "0.6666666666666666"},
      {100, "100"},
      {150000, "150000"},
      {123456, "123456"},
      {1e5, "1e+05"},  // longer in fixed form
      {1e6, "1e+06"},
      {12e6, "1.2e+07"},
      {1e15, "1e+15"},
      {1e20, "1e+20"},
      {1e22, "1e+22"},
      {1e23, "1e+23"},  // the nearest double is below 1e23, the shortest text still reads back
      {0.001, "0.001"},  // a tie keeps the fixed form
      {1e-4, "1e-04"},
      {1e-5, "1e-05"},
      {9.5367431640625e-07, "9.5367431640625e-07"},  // 2^-20, exact
      {5.9604644775390625e-08, "5.960464477539063e-08"},  // 2^-24
      {5e-324, "5e-324"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-2.5, "-2.5"},
      {0.0, "0"},
      {-0.0, "-0"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.value), c.text) << c.value;
}

TEST(NumberText, ShortestFloatUsesTheDigitsOfTheFloat) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.1f, "0.1"},          {0.3f, "0.3"},
      {2.5f, "2.5"},          {3.14159274f, "3.1415927"},
      {16777216.f, "16777216"}, {123456.f, "123456"},
      {1234567.f, "1234567"}, {1e10f, "1e+10"},
      {1e-4f, "1e-04"},       {3.40282347e+38f, "3.4028235e+38"},
      {1.17549435e-38f, "1.1754944e-38"}, {1.40129846e-45f, "1e-45"},
      {7.00649232e-45f, "7e-45"}, {-0.0f, "-0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.value), c.text) << c.value;
}

TEST(NumberText, FixedAndScientificFormsKeepTheShortestDigits) {
  EXPECT_EQ(Text(1.5e-7, std::chars_format::fixed), "0.00000015");
  EXPECT_EQ(Text(1e20, std::chars_format::fixed), "100000000000000000000");
  EXPECT_EQ(Text(1e-4, std::chars_format::fixed), "0.0001");
  // An integer past the last one every neighbour of which is a value keeps all its digits.
  EXPECT_EQ(Text(123456790.f, std::chars_format::fixed), "123456792");
  EXPECT_EQ(Text(123456790.f), "123456792");
  EXPECT_EQ(Text(2.3463392598742504e+35, std::chars_format::fixed), "234633925987425035858098831516237824");
  EXPECT_EQ(Text(16777216.f, std::chars_format::fixed), "16777216");
  EXPECT_EQ(Text(123.456, std::chars_format::fixed), "123.456");
  EXPECT_EQ(Text(123.456, std::chars_format::scientific), "1.23456e+02");
  EXPECT_EQ(Text(100.0, std::chars_format::scientific), "1e+02");
  EXPECT_EQ(Text(0.0, std::chars_format::scientific), "0e+00");
  EXPECT_EQ(Text(0.1f, std::chars_format::scientific), "1e-01");
  EXPECT_EQ(Text(-1.5e-10f, std::chars_format::scientific), "-1.5e-10");
  EXPECT_EQ(Text(16777216.f, std::chars_format::scientific), "1.6777216e+07");
}

TEST(NumberText, FixedDecimalsRoundTheExactBinaryValueTiesToEven) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {0.125, 2, "0.12"},  // an exact tie goes to the even digit
      {0.375, 2, "0.38"},
      {2.675, 2, "2.67"},  // 2.67499999... in binary
      {1.005, 2, "1.00"},
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {-0.0001, 2, "-0.00"},
      {1e21, 0, "1000000000000000000000"},
      {0.1, 20, "0.10000000000000000555"},
      {7, 3, "7.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.value, std::chars_format::fixed, c.decimals), c.text) << c.value;
}

TEST(NumberText, ANumberThatDoesNotFitIsRefused) {
  char buf[4];
  auto r = ToChars(buf, buf + sizeof buf, 0.125);
  EXPECT_EQ(r.ec, std::errc::value_too_large);
  EXPECT_EQ(r.ptr, buf + sizeof buf);
  r = ToChars(buf, buf + sizeof buf, 0.5);
  EXPECT_EQ(r.ec, std::errc());
  EXPECT_EQ(std::string(buf, r.ptr), "0.5");
}

TEST(NumberText, ReadingTakesTheLongestNumberAtTheStart) {
  struct Case {
    const char* text;
    std::errc ec;
    std::size_t used;
    double value;  // when ec is success
  };
  const double unchanged = -123.25;
  const Case cases[] = {
      {"3.5", std::errc(), 3, 3.5},
      {"-0.25", std::errc(), 5, -0.25},
      {"1e5", std::errc(), 3, 1e5},
      {"1E-2x", std::errc(), 4, 0.01},
      {"1e", std::errc(), 1, 1},  // an exponent needs digits; the mantissa stands
      {"1e+", std::errc(), 1, 1},
      {".5", std::errc(), 2, 0.5},
      {"5.", std::errc(), 2, 5},
      {"007", std::errc(), 3, 7},
      {"1,5", std::errc(), 1, 1},   // no decimal comma
      {"0x10", std::errc(), 1, 0},  // no hexadecimal
      {"4.9e-324", std::errc(), 8, 4.9e-324},
      {"+1", std::errc::invalid_argument, 0, 0},
      {" 1", std::errc::invalid_argument, 0, 0},
      {".", std::errc::invalid_argument, 0, 0},
      {"-", std::errc::invalid_argument, 0, 0},
      {"e5", std::errc::invalid_argument, 0, 0},
      {"", std::errc::invalid_argument, 0, 0},
      {"1e400", std::errc::result_out_of_range, 5, unchanged},
      {"-1e400", std::errc::result_out_of_range, 6, unchanged},
      {"1e-400", std::errc::result_out_of_range, 6, unchanged},
  };
  for (const auto& c : cases) {
    double v = unchanged;
    const std::string text = c.text;
    const auto r = FromChars(text.data(), text.data() + text.size(), v);
    EXPECT_EQ(r.ec, c.ec) << text;
    EXPECT_EQ(static_cast<std::size_t>(r.ptr - text.data()), c.used) << text;
    EXPECT_EQ(v, c.ec == std::errc() ? c.value : unchanged) << text;
  }
}

TEST(NumberText, ReadingKnowsInfinityAndNaNInAnyCase) {
  for (const std::string text : {"inf", "INF", "-Infinity", "infinity", "nan", "NaN", "-nan", "nan(123)"}) {
    double v = 0;
    const auto r = FromChars(text.data(), text.data() + text.size(), v);
    EXPECT_EQ(r.ec, std::errc()) << text;
    EXPECT_EQ(r.ptr, text.data() + text.size()) << text;
    EXPECT_EQ(std::signbit(v), text[0] == '-') << text;
    EXPECT_EQ(std::isnan(v), text.find_first_of("nN") == (text[0] == '-' ? 1u : 0u)) << text;
  }
  double v = 0;
  const std::string partial = "infin";
  EXPECT_EQ(FromChars(partial.data(), partial.data() + partial.size(), v).ptr, partial.data() + 3);
  EXPECT_TRUE(std::isinf(v));
}

TEST(NumberText, FloatsAreReadToTheNearestFloatNotThroughADouble) {
  // 1.00000005960464477539062500000001 lies just above the midpoint of two floats; a double in
  // between would round to the midpoint and then to the even float below.
  const std::string text = "1.00000005960464477539062500000001";
  float f = 0;
  ASSERT_EQ(FromChars(text.data(), text.data() + text.size(), f).ec, std::errc());
  EXPECT_EQ(f, std::nextafter(1.0f, 2.0f));
  const std::string big = "1e39";
  EXPECT_EQ(FromChars(big.data(), big.data() + big.size(), f).ec, std::errc::result_out_of_range);
}

TEST(NumberText, EveryFiniteValueReadsBackToTheSameBits) {
  std::mt19937_64 bits(31);
  for (int i = 0; i < 20000; ++i) {
    double d = Bits<double>(bits());
    if (!std::isfinite(d)) continue;
    const std::string text = Text(d);
    double back = 0;
    ASSERT_EQ(FromChars(text.data(), text.data() + text.size(), back).ec, std::errc()) << text;
    ASSERT_EQ(Bits<std::uint64_t>(back), Bits<std::uint64_t>(d)) << text;
    const float f = Bits<float>(static_cast<std::uint32_t>(bits()));
    if (!std::isfinite(f)) continue;
    const std::string ftext = Text(f);
    float fback = 0;
    ASSERT_EQ(FromChars(ftext.data(), ftext.data() + ftext.size(), fback).ec, std::errc()) << ftext;
    ASSERT_EQ(Bits<std::uint32_t>(fback), Bits<std::uint32_t>(f)) << ftext;
  }
}

#if defined(__cpp_lib_to_chars)
// The standard library's own conversions, where it has them, as the reference.
namespace {

template <class T>
std::string Std(T value, std::chars_format format, bool plain) {
  char buf[400];
  const auto r =
      plain ? std::to_chars(buf, buf + sizeof buf, value) : std::to_chars(buf, buf + sizeof buf, value, format);
  return std::string(buf, r.ptr);
}

template <class T>
void ExpectAsStandard(T v) {
  ASSERT_EQ(Text(v), Std(v, std::chars_format::general, true)) << v;
  ASSERT_EQ(Text(v, std::chars_format::fixed), Std(v, std::chars_format::fixed, false)) << v;
  ASSERT_EQ(Text(v, std::chars_format::scientific), Std(v, std::chars_format::scientific, false)) << v;
}

}  // namespace

TEST(NumberText, WritesAsTheStandardLibraryDoes) {
  std::mt19937_64 bits(7);
  for (int i = 0; i < 15000; ++i) {
    const double d = Bits<double>(bits());
    ExpectAsStandard(d);
    ExpectAsStandard(Bits<float>(static_cast<std::uint32_t>(bits())));
  }
  // Powers of two and their neighbours, where the interval that reads back is lopsided.
  for (int e = -1074; e <= 1023; ++e) {
    const double p = std::ldexp(1.0, e);
    for (double v : {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL)}) ExpectAsStandard(v);
  }
  for (int e = -149; e <= 127; ++e) {
    const float p = std::ldexp(1.0f, e);
    for (float v : {p, std::nextafter(p, 0.0f), std::nextafter(p, HUGE_VALF)}) ExpectAsStandard(v);
  }
  // Large integers, written in full in fixed form.
  for (int i = 0; i < 5000; ++i) {
    ExpectAsStandard(std::ldexp(static_cast<double>(bits() >> 11), static_cast<int>(bits() % 40)));
    ExpectAsStandard(std::ldexp(static_cast<float>(bits() >> 40), static_cast<int>(bits() % 20)));
  }
  // Short decimals, the values the app writes most.
  for (int i = -6000; i <= 6000; ++i) {
    ExpectAsStandard(i / 100.0);
    ExpectAsStandard(static_cast<float>(i) / 1000.0f);
    ASSERT_EQ(Text(i / 7.0, std::chars_format::fixed, 3), ([&] {
                char buf[64];
                return std::string(buf, std::to_chars(buf, buf + 64, i / 7.0, std::chars_format::fixed, 3).ptr);
              })());
  }
}

TEST(NumberText, ReadsAsTheStandardLibraryDoes) {
  std::mt19937_64 bits(9);
  for (int i = 0; i < 20000; ++i) {
    const double d = Bits<double>(bits());
    if (!std::isfinite(d)) continue;
    // The %.17g form of the double, cut at a random length: many prefixes are not numbers.
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%.17g", d);
    const auto len = static_cast<std::size_t>(bits() % static_cast<std::uint64_t>(n + 1));
    double mine = -1, theirs = -1;
    const auto a = FromChars(text, text + len, mine);
    const auto b = std::from_chars(text, text + len, theirs);
    ASSERT_EQ(a.ec, b.ec) << std::string(text, len);
    ASSERT_EQ(a.ptr, b.ptr) << std::string(text, len);
    ASSERT_EQ(Bits<std::uint64_t>(mine), Bits<std::uint64_t>(theirs)) << std::string(text, len);
  }
  for (const std::string text : {"1e-400", "1e400", "2.4703282292062328e-324", "2.4703282292062327e-324", "1e-320",
                                 "nan(x_1)", "nan(", "infinityx", "-.e1", "0e", "00.00e-0"}) {
    double mine = -1, theirs = -1;
    const auto a = FromChars(text.data(), text.data() + text.size(), mine);
    const auto b = std::from_chars(text.data(), text.data() + text.size(), theirs);
    EXPECT_EQ(a.ec, b.ec) << text;
    EXPECT_EQ(a.ptr, b.ptr) << text;
    if (a.ec == std::errc() && !std::isnan(mine)) {
      EXPECT_EQ(mine, theirs) << text;
    }
  }
}
#endif
