// The web page's parameters: the virtual pupil and its pace, fast frames and sound, read from
// the address's search part; a value the app cannot use is reported and the default stands.
#include <gtest/gtest.h>

#include <string>

#include "PageOptions.h"

using qor::web::PageOptions;
using qor::web::ParsePageOptions;

// Each test hands search strings to ParsePageOptions and compares the fields of the PageOptions it
// returns. The tests cover the defaults, accepted values and refused ones. Every call parses from
// scratch, so no case depends on another, and refused values show up as entries in problems.
TEST(WebPageOptions, WithoutParametersThePageIsAPupilsPhone) {
  // Empty pairs ("?&&") and a name without "=" ("x") must pass without a report.
  for (const char* search : {"", "?", "?&&", "?utm_source=mail&x"}) {
    const PageOptions o = ParsePageOptions(search);
    EXPECT_FALSE(o.virtualPupil) << search;
    EXPECT_EQ(o.fastFrames, 0) << search;
    EXPECT_TRUE(o.sound) << search;
    EXPECT_DOUBLE_EQ(o.walkKmh, 5) << search;
    EXPECT_TRUE(o.problems.empty()) << search << ": parameters of other names are not the app's";
  }
}

TEST(WebPageOptions, EachParameterSetsItsOption) {
  const PageOptions o = ParsePageOptions("?pupil=walk&kmh=6.5&fast=8");
  EXPECT_TRUE(o.virtualPupil);
  EXPECT_DOUBLE_EQ(o.walkKmh, 6.5);
  EXPECT_EQ(o.fastFrames, 8);
  EXPECT_FALSE(o.sound) << "fast frames run silent";
  EXPECT_TRUE(o.problems.empty());

  EXPECT_FALSE(ParsePageOptions("sound=0").sound) << "the \"?\" is optional";
  EXPECT_FALSE(ParsePageOptions("?fast=2&sound=1").sound) << "sound cannot be asked for with fast frames";
  // %77 is the letter w, so the value compared is "walk".
  EXPECT_TRUE(ParsePageOptions("?pupil=%77alk").virtualPupil) << "escapes are decoded";
  EXPECT_DOUBLE_EQ(ParsePageOptions("?kmh=4&kmh=7").walkKmh, 7) << "the last of a repeated parameter counts";
}

TEST(WebPageOptions, ValuesOutsideTheirRangeAreReportedAndTheDefaultStands) {
  struct Case {
    const char* search;
    double kmh;
    int fast;
    bool problem;
  };
  // The pace takes 0 to 40 with both ends included, and fast takes whole numbers from 1 to 1000.
  // So fast=0 is reported although 0 is also the default, and %2B3 decodes to "+3", which is
  // refused for its sign.
  const Case cases[] = {
      {"?kmh=0", 0, 0, false},        {"?kmh=40", 40, 0, false},    {"?kmh=40.1", 5, 0, true},
      {"?kmh=-0.5", 5, 0, true},      {"?kmh=fast", 5, 0, true},    {"?kmh=", 5, 0, true},
      {"?kmh=5kmh", 5, 0, true},      {"?kmh=nan", 5, 0, true},     {"?fast=1", 5, 1, false},
      {"?fast=1000", 5, 1000, false}, {"?fast=0", 5, 0, true},      {"?fast=1001", 5, 0, true},
      {"?fast=2.5", 5, 0, true},      {"?fast=%2B3", 5, 0, true},
  };
  for (const Case& c : cases) {
    const PageOptions o = ParsePageOptions(c.search);
    EXPECT_DOUBLE_EQ(o.walkKmh, c.kmh) << c.search;
    EXPECT_EQ(o.fastFrames, c.fast) << c.search;
    EXPECT_EQ(!o.problems.empty(), c.problem) << c.search;
  }
  const PageOptions o = ParsePageOptions("?pupil=run&sound=no");
  EXPECT_FALSE(o.virtualPupil);
  EXPECT_TRUE(o.sound);
  // Stops the test here on a wrong count, since the lines below index both entries.
  ASSERT_EQ(o.problems.size(), 2u);
  // rfind from position 0 matches only at the start, so the wording after the prefix may change
  // freely.
  EXPECT_EQ(o.problems[0].rfind("pupil=run: ", 0), 0u) << o.problems[0];
  EXPECT_EQ(o.problems[1].rfind("sound=no: ", 0), 0u) << o.problems[1];
}
