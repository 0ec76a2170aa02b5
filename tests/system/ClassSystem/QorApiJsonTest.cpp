// The wire records' JSON: compact writing in field order, and lenient reading that keeps
// defaults for what is missing or of the wrong kind and never quotes the text in its errors.
#include <gtest/gtest.h>

#include <string>

#include "system/ClassSystem/QorApiJson.h"

using namespace qor;

namespace {

// Each record is compared with its exact text, so a moved key, a renamed key or an added space
// breaks the test. The quotes inside the user name must come out escaped, while letters such as é
// and ø stay as plain UTF-8.
TEST(QorApiJson, WritesEveryRecordCompactInFieldOrder) {
  EXPECT_EQ(QorApiJson::Write(JoinRequest{"cd-x", "Ida \"Mé\""}), R"({"code":"cd-x","username":"Ida \"Mé\""})");

  ClassJoinResponse join{42, "t0k", "Ida", ClassInfo{"7.a", "Kløverdalskolen"}, EventInfo{"Uge", "2026-10-19T21:59:59Z"}};
  EXPECT_EQ(QorApiJson::Write(join),
            R"({"participant_id":42,"participant_token":"t0k","accepted_username":"Ida",)"
            R"("class":{"name":"7.a","school":"Kløverdalskolen"},"event":{"name":"Uge","ends_at":"2026-10-19T21:59:59Z"}})");
  // An optional block that is not set drops its key altogether and is not written as null, so the
  // text ends after the user name.
  join.classInfo.reset();
  join.event.reset();
  EXPECT_EQ(QorApiJson::Write(join), R"({"participant_id":42,"participant_token":"t0k","accepted_username":"Ida"})");

  QuizSetDto set{"1807", 2, {{"q1", "Hvem?", "story", {1, 3}, {{"a", "Svar A", true}, {"b", "Svar B", false}}}}};
  EXPECT_EQ(QorApiJson::Write(set),
            R"({"story_id":"1807","version":2,"questions":[{"id":"q1","text":"Hvem?","category":"story",)"
            R"("chapters":[1,3],"answers":[{"id":"a","text":"Svar A","is_correct":true},)"
            R"({"id":"b","text":"Svar B","is_correct":false}]}]})");
  // Plain members are written even at their defaults: empty strings, 0 and an empty list still get
  // their keys. Only the optional blocks vanish.
  EXPECT_EQ(QorApiJson::Write(QuizSetDto{}), R"({"story_id":"","version":0,"questions":[]})");

  EXPECT_EQ(QorApiJson::Write(SessionResponse{"s-1", true, 120, "ok"}),
            R"({"session_id":"s-1","accepted":true,"points":120,"message":"ok"})");
}

// The byte 0xFF can never occur in UTF-8. Writing must still succeed, with U+FFFD (the bytes EF BF
// BD) in its place, so one bad byte in a code or name costs that character and not the whole
// record.
TEST(QorApiJson, InvalidUtf8IsWrittenAsReplacementCharacter) {
  EXPECT_EQ(QorApiJson::Write(JoinRequest{"a\xff", ""}), "{\"code\":\"a\xEF\xBF\xBD\",\"username\":\"\"}");
}

// The readers return an optional, and comparing it with a plain record is true only when it holds
// an equal one, so a refused text fails here as well. The samples include an empty chapter list
// and negative points, which must survive the trip.
TEST(QorApiJson, WrittenRecordsReadBackTheSame) {
  const ClassJoinResponse join{7, "tok", "Bo", ClassInfo{"5.b", "S"}, EventInfo{"E", "T"}};
  EXPECT_EQ(QorApiJson::ReadJoinResponse(QorApiJson::Write(join)), join);
  const QuizSetDto set{"1943", 5, {{"q", "t", "timeline", {}, {{"a", "x", false}}}}};
  EXPECT_EQ(QorApiJson::ReadQuizSet(QorApiJson::Write(set)), set);
  const SessionResponse session{"id", false, -3, "m"};
  EXPECT_EQ(QorApiJson::ReadSessionResponse(QorApiJson::Write(session)), session);
  const JoinRequest request{"mp4r", "Ida"};
  EXPECT_EQ(QorApiJson::ReadJoinRequest(QorApiJson::Write(request)), request);
}

TEST(QorApiJson, MissingAndWronglyTypedKeysKeepDefaultsAndUnknownKeysAreIgnored) {
  // Nothing is converted between kinds: the string "12" does not become the number 12, and the
  // number 5 does not become a token. The two blocks differ: a class that is a string leaves the
  // optional empty, while an event that is an object is present even though its name falls back to
  // "".
  auto join = QorApiJson::ReadJoinResponse(
      R"({"participant_id":"12","participant_token":5,"accepted_username":"Ida","extra":{"x":1},)"
      R"("class":"7.a","event":{"name":3,"ends_at":"2026"}})");
  ASSERT_TRUE(join);
  EXPECT_EQ(join->participant_id, 0);
  EXPECT_EQ(join->participant_token, "");
  EXPECT_EQ(join->accepted_username, "Ida");
  EXPECT_FALSE(join->classInfo) << "a class that is not an object is absent";
  ASSERT_TRUE(join->event);
  EXPECT_EQ(join->event->name, "");
  EXPECT_EQ(join->event->ends_at, "2026");

  auto empty = QorApiJson::ReadJoinResponse("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, ClassJoinResponse{});

  // List items are judged one by one, so a bad one does not spoil its neighbours. Of the chapters
  // 1, "2", 3.0 and 4 only 1 and 4 stay, since 3.0 counts as a fraction although its value is
  // whole. In the same way is_correct must be a real boolean, and 1 reads as false.
  auto set = QorApiJson::ReadQuizSet(
      R"({"version":1.5,"questions":[7,{"id":"q","chapters":[1,"2",3.0,4],"answers":[{"id":"a","is_correct":1},"x"]}]})");
  ASSERT_TRUE(set);
  EXPECT_EQ(set->story_id, "");
  EXPECT_EQ(set->version, 0) << "a fraction is not an int";
  ASSERT_EQ(set->questions.size(), 1u) << "array items that are not objects are skipped";
  EXPECT_EQ(set->questions[0].chapters, (std::vector<int>{1, 4}));
  ASSERT_EQ(set->questions[0].answers.size(), 1u);
  EXPECT_FALSE(set->questions[0].answers[0].is_correct);

  auto session = QorApiJson::ReadSessionResponse(R"({"accepted":"yes","points":null,"message":"Godt"})");
  ASSERT_TRUE(session);
  EXPECT_EQ(*session, (SessionResponse{"", false, 0, "Godt"}));
}

TEST(QorApiJson, WholeNumbersBeyondTheIntRangeStopAtItsBounds) {
  EXPECT_EQ(QorApiJson::ReadSessionResponse(R"({"points":99999999999})")->points, 2147483647);
  // The smallest int is spelled as a subtraction because 2147483648 on its own does not fit in an
  // int.
  EXPECT_EQ(QorApiJson::ReadSessionResponse(R"({"points":-99999999999})")->points, -2147483647 - 1);
  // This is the largest unsigned 64-bit number. Read as a signed one it would turn into -1, so the
  // reader has to check the upper bound before it narrows the value.
  EXPECT_EQ(QorApiJson::ReadSessionResponse(R"({"points":18446744073709551615})")->points, 2147483647);
  EXPECT_EQ(QorApiJson::ReadJoinResponse(R"({"participant_id":2147483647})")->participant_id, 2147483647);
}

TEST(QorApiJson, TextThatIsNotAnObjectGivesNoneWithAReasonThatDoesNotQuoteIt) {
  const std::string secret = "a12231e98423790fa70c83313aaf2de8";
  // The reason gives only the kind of value or a byte position counted from 1. The cut-off object
  // has 56 bytes (22 before the token, 32 of token, 2 after), and the parser misses the next key
  // at the end, hence byte 57 of 56. The HTML text fails at its first character.
  const struct {
    std::string text;
    std::string reason;
  } cases[] = {
      {"", "empty body"},
      {"[1,2]", "not a JSON object but array"},
      {"\"" + secret + "\"", "not a JSON object but string"},
      {"{\"participant_token\":\"" + secret + "\",", "not JSON (syntax error at byte 57 of 56)"},
      {"<html>" + secret + "</html>", "not JSON (syntax error at byte 1 of 45)"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(QorApiJson::ReadJoinResponse(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.reason) << c.text;
    EXPECT_EQ(error.find(secret), std::string::npos);
    // The other readers refuse the same texts, and the error argument may be left out.
    EXPECT_FALSE(QorApiJson::ReadQuizSet(c.text));
    EXPECT_FALSE(QorApiJson::ReadSessionResponse(c.text));
  }
}

}  // namespace
