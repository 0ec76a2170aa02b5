// The quiz catalogue: which questions may follow a chapter, how ten are drawn by category,
// answer shuffling, which downloaded questions are usable, where the questions come from
// (downloaded or built-in, and the fallbacks between them), and the cache with its faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "platform/services/Files.h"
#include "support/TestWorld.h"
#include "system/ClassSystem/QorApiJson.h"
#include "system/QuizSystem/QuizCatalog.h"
#include "system/QuizSystem/QuizFixtures.h"

using namespace qor;
using qor::platform::Files;
using qor::test::BuiltInRoot;
using qor::test::Dto;
using qor::test::Dtos;
using qor::test::Questions;

namespace {

std::vector<QuizQuestionDto> Join(std::initializer_list<std::vector<QuizQuestionDto>> parts) {
  std::vector<QuizQuestionDto> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<QuizQuestion> Join(std::initializer_list<std::vector<QuizQuestion>> parts) {
  std::vector<QuizQuestion> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::set<std::string> Texts(const std::vector<QuizQuestion>& qs) {
  std::set<std::string> out;
  for (const auto& q : qs) out.insert(q.question);
  return out;
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class QuizCatalogTest : public testing::Test {
 protected:
  // Writes a cache file for the story as the app would have stored it.
  void Cache(const QuizSetDto& set) { ASSERT_TRUE(QuizCatalog::Store(set.story_id, set)); }
  bool LoggedStartingWith(const std::string& prefix) const { return w.CountLogsStartingWith(prefix) > 0; }

  test::TestWorld w;
  BuiltInRoot builtIn{w};
};

}  // namespace

TEST(QuizQuestionTest, AQuestionIsAllowedAfterExactlyItsChaptersOrUntaggedFromTheLastOn) {
  const struct {
    std::vector<int> chapters;
    int chapter, last;
    bool allowed;
  } rows[] = {
      {{}, 3, 3, true},     {{}, 2, 3, false},     {{}, 4, 3, true},     {{1}, 1, 3, true},  {{1}, 2, 3, false},
      {{2, 3}, 3, 3, true}, {{2, 3}, 1, 3, false}, {{1, 2}, 2, 2, true}, {{0}, 1, 2, false},
  };
  for (const auto& r : rows) {
    QuizQuestion q("story", "Q", StoryChoiceIndicator::A, {"a", "b"});
    q.After(r.chapters);
    EXPECT_EQ(q.AllowedAfter(r.chapter, r.last), r.allowed) << "chapter " << r.chapter << " of " << r.last;
  }
}

TEST(QuizQuestionTest, TheConstructorTakesAtMostFourAnswersLetteredInOrder) {
  const QuizQuestion q("timeline", "Q", StoryChoiceIndicator::B, {"a", "b", "c", "d", "e"});
  ASSERT_EQ(q.answers.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<int>(q.answers[static_cast<std::size_t>(i)].indicator), i);
  EXPECT_EQ(q.answers[3].answer, "d");
  EXPECT_EQ(q.CorrectText(), "b");
  EXPECT_EQ(q.category, "timeline");
  EXPECT_TRUE(q.chapters.empty());
}

TEST_F(QuizCatalogTest, ADrawTakesFourStoryFourContextTwoTimelineAndFillsMissingPlacesFromAnyCategory) {
  // The Part's pool of 12 with a single timeline question.
  const auto pool =
      Join({Questions("s", 5, "story", {1}), Questions("c", 6, "context", {1}), Questions("t", 1, "timeline", {1})});
  for (int round = 0; round < 20; ++round) {
    const auto drawn = QuizCatalog::TakeTen(pool);
    ASSERT_EQ(drawn.size(), 10u);
    EXPECT_EQ(Texts(drawn).size(), 10u) << "a question was drawn twice";
    EXPECT_EQ(QuizCatalog::Count(drawn, "timeline"), 1);
    EXPECT_GE(QuizCatalog::Count(drawn, "story"), 4);
    EXPECT_GE(QuizCatalog::Count(drawn, "context"), 4);
  }
  EXPECT_TRUE(LoggedStartingWith("[QOR] Quiz: drew 10 of 12 -- "));
}

TEST_F(QuizCatalogTest, ADrawKeepsToTheCategoryCountsWhenEveryCategoryHasEnough) {
  const auto pool =
      Join({Questions("s", 9, "story", {1}), Questions("c", 9, "context", {1}), Questions("t", 9, "timeline", {1})});
  const auto drawn = QuizCatalog::TakeTen(pool);
  EXPECT_EQ(QuizCatalog::Describe(drawn), "10 (4/4/2)");
  EXPECT_TRUE(w.Logged("[QOR] Quiz: drew 10 of 27 -- 4 story, 4 context, 2 timeline."));
}

TEST_F(QuizCatalogTest, ASmallPoolIsDrawnWholeAndAnEmptyOneGivesNothing) {
  const auto pool = Join({Questions("s", 3, "story", {1}), Questions("x", 2, "", {1})});
  EXPECT_EQ(Texts(QuizCatalog::TakeTen(pool)), Texts(pool));
  EXPECT_TRUE(QuizCatalog::TakeTen({}).empty());
}

TEST_F(QuizCatalogTest, DrawsVaryInWhichQuestionsAndInTheirOrder) {
  const auto pool =
      Join({Questions("s", 8, "story", {1}), Questions("c", 8, "context", {1}), Questions("t", 4, "timeline", {1})});
  std::set<std::string> everDrawn, firstPlaces;
  for (int round = 0; round < 200; ++round) {
    const auto drawn = QuizCatalog::TakeTen(pool);
    for (const auto& q : drawn) everDrawn.insert(q.question);
    firstPlaces.insert(drawn.front().category);
  }
  EXPECT_EQ(everDrawn, Texts(pool)) << "some questions are never drawn";
  EXPECT_EQ(firstPlaces.size(), 3u) << "the drawn questions are not shuffled across categories";
}

TEST_F(QuizCatalogTest, ShuffledAnswersReadABCDFromTheTopAndTheCorrectOneKeepsItsText) {
  const QuizQuestion original("story", "Q", StoryChoiceIndicator::C, {"a", "b", "c", "d"});
  std::set<int> correctPlaces;
  for (int round = 0; round < 100; ++round) {
    QuizQuestion q = original;
    QuizCatalog::ShuffleAnswers(q);
    ASSERT_EQ(q.answers.size(), 4u);
    std::multiset<std::string> texts;
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(static_cast<std::size_t>(q.answers[k].indicator), k);
      texts.insert(q.answers[k].answer);
    }
    EXPECT_EQ(texts, (std::multiset<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(q.CorrectText(), "c");
    correctPlaces.insert(static_cast<int>(q.correct));
  }
  EXPECT_EQ(correctPlaces.size(), 4u) << "the correct answer does not move";
}

TEST_F(QuizCatalogTest, DrawnQuestionsHaveShuffledAnswersWithTheRightOneStillMarked) {
  const auto pool = Questions("s", 10, "story", {1});
  std::set<int> correctPlaces;
  for (int round = 0; round < 10; ++round)
    for (const auto& q : QuizCatalog::TakeTen(pool)) {
      EXPECT_EQ(q.CorrectText().rfind("Rigtigt ", 0), 0u) << q.question;
      correctPlaces.insert(static_cast<int>(q.correct));
    }
  EXPECT_EQ(correctPlaces.size(), 4u);
}

TEST_F(QuizCatalogTest, ConvertKeepsOnlyQuestionsThatCanBeAsked) {
  auto with = [](auto change) {
    QuizQuestionDto q = Dto("q", "story", {1}, 2);
    change(q);
    return q;
  };
  const struct {
    const char* what;
    QuizQuestionDto question;
    bool kept;
  } rows[] = {
      {"usable", with([](auto&) {}), true},
      {"two answers", with([](auto& q) {
         q.answers.resize(2);
         q.answers[0].is_correct = true;
       }),
       true},
      {"two correct", with([](auto& q) { q.answers[0].is_correct = true; }), false},
      {"none correct", with([](auto& q) { q.answers[2].is_correct = false; }), false},
      {"no answers", with([](auto& q) { q.answers.clear(); }), false},
      {"one answer", with([](auto& q) {
         q.answers.erase(q.answers.begin(), q.answers.begin() + 2);
         q.answers.resize(1);
       }),
       false},
      {"five answers", with([](auto& q) {
         q.answers.push_back({"e", "Svar e", false});
       }),
       false},
      {"empty answer text", with([](auto& q) { q.answers[1].text.clear(); }), false},
      {"empty question", with([](auto& q) { q.text.clear(); }), false},
      {"question at the limit", with([](auto& q) { q.text.assign(QuizCatalog::MaxQuestionBytes, 'x'); }), true},
      {"question of kilobytes", with([](auto& q) { q.text.assign(4096, 'x'); }), false},
      {"answer at the limit", with([](auto& q) { q.answers[3].text.assign(QuizCatalog::MaxAnswerBytes, 'x'); }), true},
      {"answer past the limit", with([](auto& q) { q.answers[3].text.assign(QuizCatalog::MaxAnswerBytes + 1, 'x'); }),
       false},
      {"unknown category", with([](auto& q) { q.category = "Story"; }), true},
      {"chapter tag out of range", with([](auto& q) {
         q.chapters = {0, 99};
       }),
       true},
  };
  for (const auto& r : rows) {
    const auto kept = QuizCatalog::Convert(test::Set("qor-1807", 1, {r.question}));
    EXPECT_EQ(kept.size(), r.kept ? 1u : 0u) << r.what;
    EXPECT_EQ(QuizCatalog::Unusable(r.question).empty(), r.kept) << r.what;
  }
}

TEST_F(QuizCatalogTest, ConvertMakesTheCorrectPositionTheIndicatorAndDropsARepeatedId) {
  auto b = Dto("b", "", {}, 1);
  b.text = "Anden";
  const auto set = test::Set(
      "qor-1807", 1,
      {Dto("a", "context", {2, 3}, 3), b, Dto("a", "story", {1}), Dto("", "story", {1}), Dto("", "story", {1})});
  const auto qs = QuizCatalog::Convert(set);
  ASSERT_EQ(qs.size(), 4u) << "only the second question with id a is dropped; questions without id stay";
  EXPECT_EQ(qs[0].correct, StoryChoiceIndicator::D);
  EXPECT_EQ(qs[0].CorrectText(), "Svar a/3");
  EXPECT_EQ(qs[0].chapters, (std::vector<int>{2, 3}));
  EXPECT_EQ(qs[0].category, "context");
  for (std::size_t k = 0; k < qs[0].answers.size(); ++k)
    EXPECT_EQ(static_cast<std::size_t>(qs[0].answers[k].indicator), k);
  EXPECT_EQ(qs[1].question, "Anden");
  EXPECT_EQ(qs[1].correct, StoryChoiceIndicator::B);
  EXPECT_TRUE(qs[1].category.empty());
  EXPECT_TRUE(qs[1].chapters.empty());
}

TEST_F(QuizCatalogTest, TheChapterIsClampedToTheStorysChapters) {
  builtIn.Write("1807", Join({Questions("one", 10, "story", {1}), Questions("three", 10, "story", {3})}));
  const struct {
    int chapter;
    const char* tag;
    const char* prefix;
  } rows[] = {{0, "ch. 1/3", "Spørgsmål one"},
              {-4, "ch. 1/3", "Spørgsmål one"},
              {5, "ch. 3/3", "Spørgsmål three"},
              {3, "ch. 3/3", "Spørgsmål three"}};
  for (const auto& r : rows) {
    w.logs.clear();
    const auto qs = QuizCatalog::ForStory("qor-1807", 0, r.chapter);
    ASSERT_EQ(qs.size(), 10u) << r.chapter;
    for (const auto& q : qs) EXPECT_EQ(q.question.rfind(r.prefix, 0), 0u) << r.chapter << ": " << q.question;
    EXPECT_TRUE(LoggedStartingWith(std::string("[QOR] Quiz: qor-1807 ") + r.tag +
                                   " -- built-in set, 10 (10/0/0) allowed of 20."))
        << r.chapter;
  }
  // Without a chapter: after the last one.
  for (const auto& q : QuizCatalog::ForStory("qor-1807", 0)) EXPECT_EQ(q.question.rfind("Spørgsmål three", 0), 0u);
}

TEST_F(QuizCatalogTest, ADownloadedSetWithTenAllowedQuestionsIsUsedWithoutAskingAhead) {
  builtIn.Write("1807", Questions("b", 30, "story", {1}));
  Cache(test::Set("qor-1807", 3,
                  Join({Dtos("s", 6, "story", {1}), Dtos("c", 4, "context", {1, 2}), Dtos("t", 4, "timeline", {}),
                        Dtos("later", 5, "story", {2})})));
  const auto qs = QuizCatalog::ForStory("qor-1807", 0, 1);
  EXPECT_EQ(qs.size(), 10u);
  for (const auto& q : qs) {
    EXPECT_EQ(q.question.find("Spørgsmål b"), std::string::npos) << "a built-in question in a downloaded quiz";
    EXPECT_EQ(q.question.find("later"), std::string::npos) << "asked ahead of the story";
    EXPECT_EQ(q.question.find("Spørgsmål t"), std::string::npos) << "an untagged question before the last chapter";
  }
  EXPECT_TRUE(w.Logged("[QOR] Quiz: qor-1807 ch. 1/3 -- downloaded set, version 3, 10 (6/4/0) allowed of 19."));
  // After the last chapter the untagged timeline questions come in.
  w.logs.clear();
  EXPECT_EQ(QuizCatalog::Describe(QuizCatalog::ForStory("qor-1807", 0, 3)), "4 (0/0/4)");
  EXPECT_TRUE(w.Logged(
      "[QOR] Quiz: qor-1807 ch. 3/3 -- both sets are short; the downloaded one has more (4 (0/0/4)). The quiz is "
      "shorter rather than asking ahead of the story."));
}

TEST_F(QuizCatalogTest, TheSourceFollowsWhichSetHasEnoughForTheChapter) {
  const struct {
    const char* what;
    int cachedAllowed;  // cached questions allowed after chapter 1; -1: no cache
    int builtInAllowed;
    std::size_t drawn;
    const char* source;  // the line that tells the source, after the tag
  } rows[] = {
      {"cached 12", 12, 22, 10, " -- downloaded set, version 3, 12 (12/0/0) allowed of 15."},
      {"cached 10", 10, 22, 10, " -- downloaded set, version 3, 10 (10/0/0) allowed of 13."},
      {"cached 9, built-in 22", 9, 22, 10, " -- built-in set, 22 (22/0/0) allowed of 25."},
      {"cached 9, built-in 7", 9, 7, 9,
       " -- both sets are short; the downloaded one has more (9 (9/0/0)). The quiz is shorter rather than asking "
       "ahead of the story."},
      {"cached 7, built-in 7", 7, 7, 7, " -- built-in set, 7 (7/0/0) allowed of 10."},
      {"no cache, built-in 7", -1, 7, 7, " -- built-in set, 7 (7/0/0) allowed of 10."},
  };
  for (const auto& r : rows) {
    test::TestWorld fresh;
    BuiltInRoot root(fresh);
    root.Write("1807", Join({Questions("b", r.builtInAllowed, "story", {1}), Questions("b2-", 3, "story", {2})}));
    if (r.cachedAllowed >= 0) {
      ASSERT_TRUE(QuizCatalog::Store(
          "qor-1807",
          test::Set("qor-1807", 3, Join({Dtos("d", r.cachedAllowed, "story", {1}), Dtos("d2-", 3, "story", {2})}))));
    }
    const auto qs = QuizCatalog::ForStory("qor-1807", 0, 1);
    EXPECT_EQ(qs.size(), r.drawn) << r.what;
    EXPECT_TRUE(fresh.Logged(std::string("[QOR] Quiz: qor-1807 ch. 1/3") + r.source)) << r.what;
    const bool shortWarned =
        fresh.CountLogsStartingWith("[QOR] Quiz: qor-1807 ch. 1/3 -- the built-in set has only ") > 0;
    EXPECT_EQ(shortWarned, r.drawn < 10 && std::string(r.source).find("built-in") != std::string::npos) << r.what;
  }
}

TEST_F(QuizCatalogTest, BuiltInSetsGoByStoryIndexAndAnOtherIndexHasOneChapter) {
  builtIn.Write("1807", Questions("a", 10, "story", {3}));
  builtIn.Write("1943", Questions("b", 10, "story", {1}));
  EXPECT_EQ(Texts(QuizCatalog::BuiltIn(0)), Texts(Questions("a", 10, "story", {3})));
  EXPECT_EQ(Texts(QuizCatalog::BuiltIn(1)), Texts(Questions("b", 10, "story", {1})));
  EXPECT_EQ(Texts(QuizCatalog::BuiltIn(7)), Texts(QuizCatalog::BuiltIn(1)));
  EXPECT_EQ(QuizCatalog::ChapterCount(0), 3);
  EXPECT_EQ(QuizCatalog::ChapterCount(1), 2);
  EXPECT_EQ(QuizCatalog::ChapterCount(2), 1);
  EXPECT_EQ(QuizCatalog::ForStory("qor-x", 2, 1).size(), 10u);  // the 1943 set, chapter 1 of 1
  EXPECT_TRUE(w.Logged("[QOR] Quiz: qor-x ch. 1/1 -- built-in set, 10 (10/0/0) allowed of 10."));
}

TEST_F(QuizCatalogTest, AMissingBuiltInSetIsLoggedOnceAndGivesAnEmptyQuiz) {
  EXPECT_TRUE(QuizCatalog::ForStory("qor-1807", 0, 1).empty());
  EXPECT_TRUE(QuizCatalog::ForStory("qor-1807", 0, 2).empty());
  EXPECT_EQ(w.CountLogsStartingWith("[Quiz] The built-in questions at Quiz/1807 could not be read"), 1);
}

// ---- the cache -------------------------------------------------------------------------------

TEST_F(QuizCatalogTest, CacheFileNamesKeepToSafeCharactersAndRefuseDotNames) {
  const struct {
    std::string id, name;
  } rows[] = {
      {"qor-1807", "qor-1807.json"},
      {"Qor_1943.v2", "Qor_1943.v2.json"},
      {"a b/c", "a-b-c.json"},
      {"../../etc/passwd", "..-..-etc-passwd.json"},
      {"\xc3\xa6", "--.json"},
      {".", ""},
      {"..", ""},
      {"", ""},
      {std::string(QuizCatalog::MaxStoryIdBytes + 1, 'a'), ""},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(QuizCatalog::FileNameFor(r.id), r.name) << r.id;
    const auto path = QuizCatalog::PathFor(r.id);
    if (r.name.empty())
      EXPECT_TRUE(path.empty()) << r.id;
    else
      EXPECT_EQ(path, w.dataDir / "QOR-quiz" / r.name) << r.id;
  }
}

TEST_F(QuizCatalogTest, ASetIsStoredUnderTheAskedStoryAndReadsBack) {
  const auto set = test::Set("qor-1807", 4, Dtos("q", 5, "story", {1}));
  ASSERT_TRUE(QuizCatalog::Store("qor-1807", set));
  EXPECT_TRUE(w.Logged("[QOR] Quiz: stored version 4 for qor-1807."));
  EXPECT_EQ(ReadFile(w.dataDir / "QOR-quiz" / "qor-1807.json"), QorApiJson::Write(set));
  EXPECT_EQ(QuizCatalog::ReadCache("qor-1807"), set);
  EXPECT_EQ(QuizCatalog::CachedVersion("qor-1807"), 4);
  EXPECT_EQ(QuizCatalog::CachedVersion("qor-1943"), 0);
  EXPECT_EQ(Files::List(w.dataDir / "QOR-quiz"), (std::vector<std::string>{"qor-1807.json"}))
      << "a temporary file was left";
}

TEST_F(QuizCatalogTest, AReplyForAnotherStoryOrAnUnsafeIdIsNotStored) {
  Cache(test::Set("qor-1807", 2, Dtos("q", 5, "story", {1})));
  const std::string before = ReadFile(w.dataDir / "QOR-quiz" / "qor-1807.json");
  const struct {
    std::string asked, replied, warning;
  } rows[] = {
      {"qor-1943", "qor-1807",
       "[QOR] Quiz: the server answered with the set of qor-1807 when qor-1943 was asked for; it was not stored."},
      {"qor-1807", "qor-1943",
       "[QOR] Quiz: the server answered with the set of qor-1943 when qor-1807 was asked for; it was not stored."},
      {"qor-1807", "", "[QOR] Quiz: a set without a story_id was not stored."},
      {"..", "..", "[QOR] Quiz: the story id .. names no cache file; the set was not stored."},
  };
  for (const auto& r : rows) {
    EXPECT_FALSE(QuizCatalog::Store(r.asked, test::Set(r.replied, 9, Dtos("n", 6, "story", {1})))) << r.asked;
    EXPECT_TRUE(w.Logged(r.warning)) << r.warning;
  }
  EXPECT_EQ(ReadFile(w.dataDir / "QOR-quiz" / "qor-1807.json"), before);
  EXPECT_EQ(Files::List(w.dataDir / "QOR-quiz"), (std::vector<std::string>{"qor-1807.json"}));
  EXPECT_TRUE(Files::List(w.dataDir).empty()) << "something was written beside the cache folder";
}

TEST_F(QuizCatalogTest, OnlyUsableQuestionsAreStoredAndASetWithTooFewIsRefused) {
  auto broken = Dtos("x", 6, "story", {1});
  for (auto& q : broken)
    for (auto& a : q.answers) a.is_correct = true;  // more than one correct answer
  EXPECT_FALSE(QuizCatalog::Store("qor-1807", test::Set("qor-1807", 1, Join({Dtos("ok", 3, "story", {1}), broken}))));
  EXPECT_TRUE(w.Logged("[QOR] Quiz: the set for qor-1807 has too few usable questions and was not stored."));
  EXPECT_FALSE(QuizCatalog::ReadCache("qor-1807"));

  auto odd = Dtos("odd", 2, "Kontekst", {1});
  ASSERT_TRUE(
      QuizCatalog::Store("qor-1807", test::Set("qor-1807", 1, Join({Dtos("ok", 4, "story", {1}), broken, odd}))));
  EXPECT_EQ(QuizCatalog::ReadCache("qor-1807")->questions.size(), 6u);
  EXPECT_TRUE(w.Logged("[QOR] Quiz: 6 of 12 questions of the set for qor-1807 cannot be asked and were left out."));
  EXPECT_TRUE(
      w.Logged("[QOR] Quiz: 2 questions of the set for qor-1807 have no known category; they only fill places the "
               "others leave."));
}

TEST_F(QuizCatalogTest, AnOlderVersionDoesNotReplaceTheCache) {
  Cache(test::Set("qor-1807", 5, Dtos("five", 4, "story", {1})));
  EXPECT_FALSE(QuizCatalog::Store("qor-1807", test::Set("qor-1807", 3, Dtos("three", 4, "story", {1}))));
  EXPECT_TRUE(w.Logged(
      "[QOR] Quiz: the server sent version 3 for qor-1807, older than the cached version 5; the cached set is kept."));
  EXPECT_EQ(QuizCatalog::CachedVersion("qor-1807"), 5);
  EXPECT_TRUE(QuizCatalog::Store("qor-1807", test::Set("qor-1807", 5, Dtos("again", 4, "story", {1}))));
  EXPECT_TRUE(QuizCatalog::Store("qor-1807", test::Set("qor-1807", 6, Dtos("six", 4, "story", {1}))));
  EXPECT_EQ(QuizCatalog::ReadCache("qor-1807")->questions.front().id, "six0");
}

TEST_F(QuizCatalogTest, ASetOfThousandsIsCutToTheLimitAndStaysReadable) {
  ASSERT_TRUE(QuizCatalog::Store("qor-1807", test::Set("qor-1807", 1, Dtos("q", 5000, "story", {1}))));
  const auto cached = QuizCatalog::ReadCache("qor-1807");
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->questions.size(), static_cast<std::size_t>(QuizCatalog::MaxQuestions));
  EXPECT_EQ(cached->questions.back().id, "q" + std::to_string(QuizCatalog::MaxQuestions - 1));
  EXPECT_EQ(QuizCatalog::ForStory("qor-1807", 0, 1).size(), 10u);
}

TEST_F(QuizCatalogTest, AnUnreadableCacheIsLoggedKeptAndTheBuiltInSetIsUsed) {
  builtIn.Write("1807", Questions("b", 12, "story", {1}));
  const auto folder = w.dataDir / "QOR-quiz";
  std::filesystem::create_directories(folder);
  const struct {
    const char* what;
    std::string bytes;
  } rows[] = {
      {"not JSON", "{\"story_id\":\"qor-1807\",\"version\":"},
      {"another story", QorApiJson::Write(test::Set("qor-1943", 2, Dtos("q", 12, "story", {1})))},
      {"empty", ""},
  };
  for (const auto& r : rows) {
    w.logs.clear();
    std::ofstream(folder / "qor-1807.json", std::ios::binary | std::ios::trunc) << r.bytes;
    const auto qs = QuizCatalog::ForStory("qor-1807", 0, 1);
    EXPECT_EQ(qs.size(), 10u) << r.what;
    for (const auto& q : qs) EXPECT_EQ(q.question.rfind("Spørgsmål b", 0), 0u) << r.what;
    EXPECT_EQ(w.CountLogsStartingWith("[QOR] Quiz: could not read the cached set: "), 1) << r.what;
    EXPECT_EQ(ReadFile(folder / "qor-1807.json"), r.bytes) << r.what << ": the cache file was changed";
  }
}

TEST_F(QuizCatalogTest, NoCacheIsQuietAndAFolderInTheWayIsAStoreFailure) {
  EXPECT_FALSE(QuizCatalog::ReadCache("qor-1807"));
  EXPECT_EQ(w.CountLogsStartingWith("[QOR] Quiz: could not read"), 0);
  std::ofstream(w.dataDir / "QOR-quiz") << "a file where the folder should be";
  EXPECT_FALSE(QuizCatalog::Store("qor-1807", test::Set("qor-1807", 1, Dtos("q", 5, "story", {1}))));
  EXPECT_EQ(w.CountLogsStartingWith("[QOR] Quiz: could not store the set: "), 1);
}
