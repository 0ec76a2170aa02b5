/*
 * Fixes the JSON form of a session package in both directions: the exact bytes written, and what
 * reading makes of complete, partial, mistyped or malformed text. Packages come from a run driven
 * under a set clock, from structs filled by hand or from literal text. The example files serve
 * both as the expected output of Write and as input to Read, so a change of format shows up on
 * both sides. For text fields the JSON library is the reference for what is valid and how it is
 * escaped.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "system/ClassSystem/QorRun.h"
#include "system/ClassSystem/RunClock.h"
#include "system/ClassSystem/SessionPackageJson.h"

using namespace qor;
using qor::test::RunWorld;

namespace {

// The file is opened in binary mode so that no line ending is translated before the byte
// comparison. A missing file is reported by name and gives an empty string; ASSERT cannot be used
// here because the function returns a value.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(QOR_TEST_DATA) + "/sessions/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The JSON library's text of `s`, or none when `s` is not well-formed UTF-8.
std::optional<std::string> StrictJsonString(const std::string& s) {
  try {
    // Building the json value does not check the text. It is dump() that throws type_error on
    // broken UTF-8.
    return nlohmann::json(s).dump();
  } catch (const nlohmann::json::type_error&) {
    return std::nullopt;
  }
}

}  // namespace

// The example of a completed chapter: 1234.56 m, 3 of 4 challenges won on medium, quiz 7 of
// 10, played from 08:15:02 to 08:41:47.
TEST(SessionPackageJson, AFinishedChapterIsWrittenByteForByteAsTheExample) {
  // The world sets the clock to 08:15:02, so it must exist before the run begins.
  RunWorld r;
  QorRun::Begin("qor-1807", 2, 1);
  QorRun::SetTotals(1234.56f, 1688.2f, 1401.7f);
  QorRun::NoteChallenge("SpeedUp", true);
  QorRun::NoteChallenge("KeepPace", false);
  QorRun::NoteChallenge("SlowDown", true);
  QorRun::NoteChallenge("Choice", true);
  QorRun::SetQuiz(7, 10);
  // 1605 s is 26 min 45 s, which moves the clock from 08:15:02 to 08:41:47. It is separate from
  // the 1401.7 s of activity set above, which the package holds as 1402.
  r.Wait(1605);
  auto package = QorRun::End(true);
  ASSERT_TRUE(package);
  package->session.id = "3f2c8a6e-51b4-4d0e-9a7c-2b1e6f4d8c90";  // the example's id
  EXPECT_EQ(SessionPackageJson::Write(*package), Fixture("completed-chapter.json"));
  EXPECT_EQ(QorRun::Validate(*package), std::nullopt);
}

// A progress snapshot 12 s into a run with no story, no challenges and no quiz: the empty
// array, the empty strings, a whole quiz factor, and the escapes of a quotation mark and a
// backslash next to a non-ASCII letter, which stays as it is.
TEST(SessionPackageJson, AnEarlySnapshotWritesEmptyPartsAndEscapedText) {
  RunWorld r;
  auto& device = r.w->Service<platform::DeviceInfo>();
  // The device facts are changed before the run begins, so the package shows them whether they are
  // read at the start or at the snapshot.
  device.operatingSystem = "Simulator \"Qorvana\" på Linux\\x86";
  device.appVersion = "";
  device.networkReachable = false;
  QorRun::Begin("", 0);
  // 0.25 and 10.5 are exact in binary and lie halfway between two rounded results, so a change in
  // how ties are rounded would alter the written text.
  QorRun::SetTotals(0.25f, 10.5f, 12);
  r.Wait(12);
  auto package = QorRun::Snapshot();
  ASSERT_TRUE(package);
  package->session.id = "0b7e4f2a-9c61-4d3e-8f50-6a1d2c3b4e5f";
  const std::string text = SessionPackageJson::Write(*package);
  EXPECT_EQ(text, Fixture("early-snapshot.json"));
  EXPECT_NE(text.find("\"challenges\":[]"), std::string::npos);
}

// How one text field is written: the JSON escapes, UTF-8 kept, and every byte that belongs to
// no valid UTF-8 sequence replaced by U+FFFD.
TEST(SessionPackageJson, TextIsEscapedAndBrokenUtf8IsReplaced) {
  // These bytes are U+FFFD in UTF-8. One is written for each broken byte, not for each broken
  // sequence: C0 AF and E0 80 AF are two bad sequences but five bytes, so five replacements are
  // expected.
  const std::string bad = "\xEF\xBF\xBD";
  // The NUL is appended as a char because a string made from a literal ends at its first NUL. The
  // byte 7F passes through without an escape, unlike the controls below 20 hex.
  const struct {
    const char* label;
    std::string text, written;
  } rows[] = {
      {"escapes", "\"q\" \\ / \b\f\n\r\t", R"(\"q\" \\ / \b\f\n\r\t)"},
      {"other controls", std::string("a\x01\x1f") + '\0' + "\x7f", "a\\u0001\\u001f\\u0000\x7f"},
      {"two, three and four bytes", "ø € \xF0\x9F\x98\x80", "ø € \xF0\x9F\x98\x80"},
      {"a stray byte", "x\xFFy\x80", "x" + bad + "y" + bad},
      {"overlong", "\xC0\xAF\xE0\x80\xAF", bad + bad + bad + bad + bad},
      {"a surrogate", "\xED\xA0\x80", bad + bad + bad},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", bad + bad + bad + bad},
      {"cut off", "ab\xE2\x82", "ab" + bad + bad},
  };
  for (const auto& r : rows) {
    SessionPackage p;
    p.session.story_id = r.text;
    const std::string text = SessionPackageJson::Write(p);
    // The searched text includes the key, both quotation marks and the comma, so a value with
    // extra or lost bytes at either end does not match.
    EXPECT_NE(text.find("\"story_id\":\"" + r.written + "\","), std::string::npos) << r.label << ": " << text;
  }
}

// Random texts from escapes, controls, multi-byte characters and broken bytes: the written
// package is always JSON that a strict reader accepts, and a text that is valid UTF-8 is
// written as the JSON library writes it and reads back unchanged.
TEST(SessionPackageJson, AnyTextGivesValidJsonAndValidTextReadsBack) {
  // The fixed seed, and the plain remainder used instead of a library distribution, give the same
  // texts on every platform, so a failure can be repeated.
  std::mt19937 random(12);
  // Pieces that are broken alone can join into valid text: C3 followed by 80 is one two-byte
  // letter. Validity is therefore judged on the finished text, not on the pieces chosen.
  const std::vector<std::string> pieces{"a", "Z", "\"", "\\", "\n", std::string(1, '\0'), "\x1f", "\x7f", "ø", "€",
                                        "\xF0\x9F\x98\x80", "\xFF", "\x80", "\xC3", "\xED\xA0\x80"};
  int validTexts = 0;
  for (int round = 0; round < 1000; ++round) {
    std::string text;
    const int n = static_cast<int>(random() % 10);
    for (int i = 0; i < n; ++i) text += pieces[random() % pieces.size()];
    SessionPackage p;
    p.client.platform = text;
    const std::string written = SessionPackageJson::Write(p);
    const auto back = SessionPackageJson::Read(written);
    ASSERT_TRUE(back) << written;
    // Broken text must still give readable JSON, but it comes back with replacement characters, so
    // only valid text can be compared with what went in.
    if (const auto reference = StrictJsonString(text)) {
      ++validTexts;
      EXPECT_NE(written.find("\"platform\":" + *reference + ","), std::string::npos) << written;
      EXPECT_EQ(back->client.platform, text) << written;
    }
  }
  // Guards against a loop that compares almost nothing. 11 of the 15 pieces are valid alone and a
  // text has 0 to 9 of them, so roughly a third of the 1000 texts should be valid.
  EXPECT_GT(validTexts, 100) << "the mix holds enough valid texts";
}

// JSON has no infinity or NaN. An infinity becomes the largest float with the same sign, and NaN
// becomes 0.0, so the package stays readable.
TEST(SessionPackageJson, FloatsThatAreNotFiniteAreWrittenAsNumbers) {
  SessionPackage p;
  p.activity.distance_m = std::numeric_limits<float>::infinity();
  p.score.base_points = std::numeric_limits<float>::quiet_NaN();
  p.score.quiz_factor = -std::numeric_limits<float>::infinity();
  const std::string text = SessionPackageJson::Write(p);
  EXPECT_NE(text.find("\"distance_m\":3.4028235e+38,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"base_points\":0.0,\"quiz_factor\":-3.4028235e+38,"), std::string::npos) << text;
}

TEST(SessionPackageJson, WhatIsWrittenReadsBackToTheSamePackage) {
  for (const char* name : {"completed-chapter.json", "early-snapshot.json"}) {
    // Going from text to package and back to text also catches a field that Read drops, since it
    // would be written again with its default value.
    const std::string text = Fixture(name);
    const auto p = SessionPackageJson::Read(text);
    ASSERT_TRUE(p) << name;
    EXPECT_EQ(SessionPackageJson::Write(*p), text) << name;
  }
  const auto p = SessionPackageJson::Read(Fixture("completed-chapter.json"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->session.id, "3f2c8a6e-51b4-4d0e-9a7c-2b1e6f4d8c90");
  EXPECT_EQ(p->session.chapter, 2);
  EXPECT_TRUE(p->session.chapter_completed);
  // The comparison is exact, so the decimal text must be read to the nearest float.
  EXPECT_EQ(p->activity.distance_m, 1234.6f);
  EXPECT_EQ(p->activity.duration_s, 1402);
  ASSERT_EQ(p->challenges.size(), 4u);
  EXPECT_EQ(p->challenges[1], (ChallengeBlock{"KeepPace", false}));
  EXPECT_EQ(p->score.base_points, 317.206f);
  EXPECT_EQ(p->score.quiz_factor, 1.7f);
  EXPECT_EQ(p->client.network, "wifi");

  // The largest values keep their exact float and int.
  SessionPackage big;
  big.activity.distance_m = std::numeric_limits<float>::max();
  big.activity.steps = std::numeric_limits<int>::max();
  big.score.points = std::numeric_limits<int>::min();
  // The smallest positive float is about 1.4e-45, which a fixed number of decimals would write as
  // zero.
  big.score.base_points = std::numeric_limits<float>::denorm_min();
  const auto back = SessionPackageJson::Read(SessionPackageJson::Write(big));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->activity.distance_m, big.activity.distance_m);
  EXPECT_EQ(back->activity.steps, big.activity.steps);
  EXPECT_EQ(back->score.points, big.score.points);
  EXPECT_EQ(back->score.base_points, big.score.base_points);
}

TEST(SessionPackageJson, MissingOrMistypedKeysKeepTheirDefaultsAndUnknownOnesAreIgnored) {
  // Each bad value affects only its own field or block, and reading goes on with the rest. A value
  // of the wrong kind leaves the default, while a number too large for an int is held at the
  // nearest bound.
  const auto p = SessionPackageJson::Read(
      R"({"session":{"id":"abc","chapter":"2","chapter_completed":1,"status":null,"extra":{"deep":[1]}},)"
      R"("activity":{"distance_m":"12","steps":17.5,"duration_s":1e12,"stops":-99999999999},)"
      R"("challenges":[{"type":"SpeedUp"},{"passed":true},7,{"type":3,"passed":"yes"}],)"
      R"("quiz":[1,2],"score":{"points":18446744073709551615,"quiz_factor":2},"version":3})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->session.id, "abc");
  EXPECT_EQ(p->session.chapter, 0) << "a string is not an int";
  EXPECT_FALSE(p->session.chapter_completed) << "1 is not a boolean";
  EXPECT_EQ(p->session.status, "") << "null leaves the empty string";
  EXPECT_EQ(p->session.started_at, "");
  EXPECT_EQ(p->activity.distance_m, 0);
  // 17.5 becomes 18 whether ties go up or to the even number, so this case does not settle which
  // rule applies.
  EXPECT_EQ(p->activity.steps, 18) << "a float in an int field is rounded";
  EXPECT_EQ(p->activity.duration_s, std::numeric_limits<int>::max()) << "beyond the range: the bound";
  EXPECT_EQ(p->activity.stops, std::numeric_limits<int>::min());
  // Four entries give three blocks: the bare 7 is dropped, while the last entry is an object and
  // so makes a block, with defaults in place of its two mistyped values.
  const std::vector<ChallengeBlock> challenges{{"SpeedUp", false}, {"", true}, {"", false}};
  EXPECT_EQ(p->challenges, challenges) << "entries that are not objects are skipped";
  EXPECT_EQ(p->quiz.correct, 0);
  // The input is the largest unsigned 64-bit number. Passed through a signed type it would turn
  // into -1, so it has to be limited while still unsigned.
  EXPECT_EQ(p->score.points, std::numeric_limits<int>::max());
  EXPECT_EQ(p->score.quiz_factor, 2.0f) << "an integer in a float field";
  EXPECT_EQ(p->client.platform, "");

  // Read accepts an object with no keys at all. Completeness is left to Validate, which refuses
  // this package for its missing id.
  const auto empty = SessionPackageJson::Read("{}");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->challenges.empty());
  EXPECT_EQ(QorRun::Validate(*empty), "Pakken mangler et session-id.");
}

TEST(SessionPackageJson, TextThatIsNotAJsonObjectGivesNoneWithTheReason) {
  // The two reasons separate text that does not parse from valid JSON of another kind. Text after
  // a complete object counts as a parse failure, so the input must be exactly one value.
  const struct {
    const char* text;
    const char* reason;
  } rows[] = {{"", "not JSON"},
              {"{\"session\":{\"id\":\"abc\"", "not JSON"},  // cut off
              {"{\"session\":{}} trailing", "not JSON"},
              {"[{\"session\":{}}]", "not a JSON object"},
              {"\"final\"", "not a JSON object"},
              {"null", "not a JSON object"}};
  for (const auto& r : rows) {
    // The string is new for each row, so a reason left from the row before cannot satisfy the
    // check.
    std::string reason;
    EXPECT_FALSE(SessionPackageJson::Read(r.text, &reason)) << r.text;
    EXPECT_EQ(reason, r.reason) << r.text;
  }
}
