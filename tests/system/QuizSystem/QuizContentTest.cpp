// The built-in question sets as authored content: the counts by category and chapter tag,
// four distinct answers to every question, no question twice, texts within what a card shows,
// and a full quiz of 4 story, 4 context and 2 timeline questions after every chapter.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/assets/AssetStore.h"
#include "support/TestWorld.h"
#include "system/QuizSystem/QuizBuiltInQuestions.h"
#include "system/QuizSystem/QuizCatalog.h"

using namespace qor;

namespace {

using Tally = std::map<std::pair<std::string, std::vector<int>>, int>;

// Tally keys a count by category and exact tag list, so {2, 3} and {1, 2, 3} are separate rows
// even though both cover chapter 2.
struct Expected {
  const char* path;
  const char* story;
  int storyIndex;
  int chapters;
  Tally tally;
  std::vector<std::string> allowedPerChapter;  // Describe() of the questions allowed after chapter 1, 2, ...
};

// The strings follow from the tallies: a question counts after a chapter when its tag list holds
// that chapter. For 1807 after chapter 2 that is 8 story, 6 + 5 = 11 context and 1 + 5 = 6
// timeline questions, hence "25 (8/11/6)". Retagging a question therefore means changing its tally
// row and the strings of the chapters it gains or loses.
const Expected kSets[] = {
    {"Quiz/1807",
     "qor-1807",
     0,
     3,
     {{{"story", {1}}, 9},
      {{"story", {2}}, 8},
      {{"story", {3}}, 8},
      {{"context", {1}}, 3},
      {{"context", {2, 3}}, 6},
      {{"context", {1, 2, 3}}, 5},
      {{"timeline", {3}}, 2},
      {{"timeline", {2, 3}}, 1},
      {{"timeline", {1, 2, 3}}, 5}},
     {"22 (9/8/5)", "25 (8/11/6)", "27 (8/11/8)"}},
    {"Quiz/1943",
     "qor-1943",
     1,
     2,
     {{{"story", {1}}, 8},
      {{"story", {2}}, 13},
      {{"context", {1}}, 2},
      {{"context", {2}}, 3},
      {{"context", {1, 2}}, 7},
      {{"timeline", {1, 2}}, 6}},
     {"23 (8/9/6)", "29 (13/10/6)"}},
};

class QuizContentTest : public testing::Test {
 protected:
  // Installs a store over the real content directory, so the tests read the shipped questions. The
  // store logs to this world's log, which the log counts below rely on.
  QuizContentTest() {
    w->services().Set<platform::AssetStore>(
        std::make_unique<platform::AssetStore>(std::vector<std::filesystem::path>{QOR_TEST_CONTENT}, &w->log()));
  }
  test::TestWorld w;
};

}  // namespace

TEST_F(QuizContentTest, EachSetHasTheCountsOfItsTable) {
  for (const auto& e : kSets) {
    auto set = w->Service<platform::AssetStore>().Load<QuizContentSet>(e.path);
    ASSERT_TRUE(set) << e.path;
    EXPECT_EQ(set->story, e.story);
    Tally tally;
    // A missing key starts at 0. Comparing whole maps also catches a category or tag list that the
    // table does not have.
    for (const auto& q : set->questions) ++tally[{q.category, q.chapters}];
    EXPECT_EQ(tally, e.tally) << e.path;
    int total = 0;
    for (const auto& [key, n] : e.tally) total += n;
    EXPECT_EQ(static_cast<int>(set->questions.size()), total) << e.path;
    for (int chapter = 1; chapter <= e.chapters; ++chapter) {
      std::vector<QuizQuestion> allowed;
      for (const auto& q : set->questions)
        if (q.AllowedAfter(chapter, e.chapters)) allowed.push_back(q);
      // Chapters count from 1 and the vector from 0, so chapter 1 reads entry 0.
      EXPECT_EQ(QuizCatalog::Describe(allowed), e.allowedPerChapter[static_cast<std::size_t>(chapter - 1)])
          << e.path << " after chapter " << chapter;
    }
  }
  // The sums of the tallies: 25 story + 14 context + 8 timeline = 47, and 21 + 12 + 6 = 39.
  EXPECT_EQ(QuizBuiltInQuestions::Story1807().size(), 47u);
  EXPECT_EQ(QuizBuiltInQuestions::Story1943().size(), 39u);
  EXPECT_EQ(w.CountLogsStartingWith("[Assets]"), 0);
}

TEST_F(QuizContentTest, EveryQuestionHasFourDistinctAnswersTheFirstCorrectAndNoQuestionComesTwice) {
  for (const auto& e : kSets) {
    const auto questions = QuizCatalog::BuiltIn(e.storyIndex);
    // Starts empty for each set, so a repeat is caught within one story but not between the two.
    std::set<std::string> texts;
    for (const auto& q : questions) {
      SCOPED_TRACE(std::string(e.path) + ": " + q.question);
      EXPECT_TRUE(texts.insert(q.question).second) << "the same question twice";
      EXPECT_FALSE(q.question.empty());
      // The limits are in bytes, not letters: in UTF-8 an "ø" uses two.
      EXPECT_LE(q.question.size(), QuizCatalog::MaxQuestionBytes);
      EXPECT_EQ(q.question.back(), '?');
      ASSERT_EQ(q.answers.size(), 4u);
      EXPECT_EQ(q.correct, StoryChoiceIndicator::A);
      std::set<std::string> answers;
      for (const auto& a : q.answers) {
        EXPECT_FALSE(a.answer.empty());
        EXPECT_LE(a.answer.size(), QuizCatalog::MaxAnswerBytes);
        EXPECT_TRUE(answers.insert(a.answer).second) << "the answer \"" << a.answer << "\" twice";
      }
      EXPECT_TRUE(QuizCategory::IsKnown(q.category)) << q.category;
      ASSERT_FALSE(q.chapters.empty()) << "an untagged built-in question";
      // Strictly rising tags within 1 to the chapter count rule out both {3, 2} and {2, 2}.
      for (std::size_t i = 0; i < q.chapters.size(); ++i) {
        EXPECT_GE(q.chapters[i], 1);
        EXPECT_LE(q.chapters[i], e.chapters);
        if (i > 0) {
          EXPECT_LT(q.chapters[i - 1], q.chapters[i]) << "chapter tags out of order or repeated";
        }
      }
      if (q.category == QuizCategory::Story) {
        EXPECT_EQ(q.chapters.size(), 1u) << "a story question about two chapters";
      }
    }
  }
}

TEST_F(QuizContentTest, AfterEveryChapterTheBuiltInSetGivesAFullQuiz) {
  for (const auto& e : kSets)
    for (int chapter = 1; chapter <= e.chapters; ++chapter) {
      const auto quiz = QuizCatalog::ForStory(e.story, e.storyIndex, chapter);
      EXPECT_EQ(QuizCatalog::Describe(quiz), "10 (4/4/2)") << e.story << " chapter " << chapter;
      // The prefix names story and chapter, such as "qor-1807 ch. 2/3", so each round of the loop
      // must add exactly one line of its own, and that line must say the built-in set was used.
      EXPECT_EQ(w.CountLogsStartingWith("[QOR] Quiz: " + std::string(e.story) + " ch. " + std::to_string(chapter) +
                                        "/" + std::to_string(e.chapters) + " -- built-in set, "),
                1);
    }
}
