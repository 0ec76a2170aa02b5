// The quiz set reader of the cache reads every text as the server API's reader does: the same
// set, or none with the same reason.
#include <gtest/gtest.h>

#include "system/ClassSystem/QorApiJson.h"
#include "system/QuizSystem/QuizFixtures.h"
#include "system/QuizSystem/QuizSetReader.h"

using namespace qor;

// Both readers get the same text, and the test states no expected result of its own, only that the
// two agree. A change to what one reader accepts, or to the wording of its reason, has to be made
// in the other as well.
TEST(QuizSetReaderTest, ReadsEveryTextAsTheApiReaderDoes) {
  const std::string written = QorApiJson::Write(test::Set("qor-1807", 7, test::Dtos("q", 3, "story", {1, 2})));
  // The number texts go past the ends of the usual types: 99999999999 does not fit in 32 bits, and
  // 1e999 is beyond a double. The string with the explicit length 18 keeps its NUL byte inside the
  // story id; built from the literal alone it would end after `a`.
  const std::string texts[] = {
      written,
      "",
      "[]",
      "[{\"story_id\":\"x\"}]",
      "5",
      "-2.5",
      "\"qor-1807\"",
      "null",
      "true",
      "{",
      "{} x",
      "{\"story_id\":\"a\",}",
      "{}",
      R"({"story_id":5,"version":"7","questions":{}})",
      R"({"version":3,"version":4,"story_id":"a","story_id":"b"})",
      R"({"version":3,"version":true})",
      R"({"questions":[{"id":"a","text":"t","answers":[{"text":"x","is_correct":true}]}],"questions":5})",
      R"({"questions":[{"chapters":[1,[2],3.5,"4",99999999999,-99999999999,{"c":1}],"chapters":[7]}]})",
      R"({"questions":[{"chapters":[1,[2],3.5,"4",99999999999,-99999999999,{"c":1}]}]})",
      R"({"questions":[5,"x",[],{"text":"a","answers":[1,[],{"text":"b","is_correct":1},{"id":7,"text":"c","is_correct":true,"x":{"y":[1,2]}}]}]})",
      R"({"version":1e3,"extra":{"questions":[{"text":"not this one"}]},"questions":[{"text":"\u00e6\u00f8\u00e5 \"q\"","category":null}]})",
      R"({"version":-99999999999,"questions":[{"answers":{"text":"x"},"text":["no"]}]})",
      R"({"story_id":"qor-1943","version":18446744073709551615,"questions":[]})",
      "66e666",
      R"({"version":1e999})",
      std::string("{\"story_id\":\"a\0b\"}", 18),
      "{\"story_id\":\"\xff\"}",
  };
  for (const auto& text : texts) {
    // New strings for each text, so a reason left from the text before cannot pass for this one.
    std::string apiError, readerError;
    const auto api = QorApiJson::ReadQuizSet(text, &apiError);
    const auto reader = QuizSetReader::Read(text, &readerError);
    EXPECT_EQ(reader, api) << text;
    EXPECT_EQ(readerError, apiError) << text;
  }
}
