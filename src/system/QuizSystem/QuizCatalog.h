#pragma once
// Picks the questions of the boost quiz after a chapter: from the question set downloaded
// from the class competition server when one is cached and has at least ten questions for
// the chapter, otherwise from the story's built-in set. Only questions that may be asked
// after the chapter just played are used: a quiz never asks ahead of the story, it gets
// shorter instead. Ten are drawn as 4 story, 4 context and 2 timeline questions (places a
// category cannot fill go to any other), in random order, with their answers shuffled.
//
// The cache is one file per story in the data folder's "QOR-quiz": the story id, with every
// character outside [A-Za-z0-9._-] made "-", plus ".json" ("." and ".." name no file); it
// holds the set's JSON as the server API writes it. A set is stored under the story id that
// was asked for, and only when the server's answer is for that story, has at least four
// usable questions and is not older than the cached one; only its usable questions are kept.
// Writes are atomic; a cache file that cannot be read is logged and ignored, never deleted.
//
// One random source serves every shuffle and pick of the quiz: the host's seeded one when it
// has one (simulated runs repeat), else a generator seeded from the clock.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/ClassSystem/QorApiRecords.h"
#include "system/QuizSystem/QuizQuestion.h"

namespace qor {

class QuizCatalog {
 public:
  static constexpr const char* FolderName = "QOR-quiz";
  static constexpr const char* Extension = ".json";
  static constexpr int MinimumQuestions = 4;
  static constexpr int QuizLength = 10;
  // What a downloaded set may hold: questions beyond the first MaxQuestions usable ones are
  // left out, and texts longer than these are not shown on a card.
  static constexpr int MaxQuestions = 2000;
  static constexpr std::size_t MaxQuestionBytes = 500;
  static constexpr std::size_t MaxAnswerBytes = 200;
  static constexpr std::size_t MaxStoryIdBytes = 100;
  // A cache file larger than this is not a set the app stored.
  static constexpr std::size_t MaxCacheBytes = std::size_t{8} << 20;

  // The questions after the story's last chapter.
  static std::vector<QuizQuestion> ForStory(std::string_view storyId, int storyIndex);
  // Up to ten questions for the pupil who has just played `chapter` (1-based; clamped to the
  // story's chapters).
  static std::vector<QuizQuestion> ForStory(std::string_view storyId, int storyIndex, int chapter);

  // Draws up to ten questions by category (see above) and logs what it drew.
  static std::vector<QuizQuestion> TakeTen(const std::vector<QuizQuestion>& pool);
  // Moves up to `count` random questions of `category` from `rest` to the end of `drawn`.
  static void DrawCategory(std::vector<const QuizQuestion*>& rest, std::vector<const QuizQuestion*>& drawn,
                           std::string_view category, int count);
  static int Count(const std::vector<QuizQuestion>& questions, std::string_view category);
  // "22 (9/8/5)": the count, then the story, context and timeline counts.
  static std::string Describe(const std::vector<QuizQuestion>& questions);

  // Uniform shuffle in place (Fisher-Yates from the last position down).
  template <class T>
  static void Shuffle(std::vector<T>& list) {
    for (int i = static_cast<int>(list.size()) - 1; i > 0; --i) {
      const int j = RandomIndex(i + 1);
      if (i != j) std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
    }
  }
  // Brings `count` random entries, in random order, to the front: the start of a uniform
  // shuffle, for when only the first few places are used (what a full shuffle's first `count`
  // places would hold, at the cost of `count` draws).
  template <class T>
  static void ShuffleFront(std::vector<T>& list, std::size_t count) {
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < count && i + 1 < n; ++i) {
      const std::size_t j = i + static_cast<std::size_t>(RandomIndex(static_cast<int>(n - i)));
      if (i != j) std::swap(list[i], list[j]);
    }
  }
  // Shuffles the answers, renumbers them A, B, C, D from the top, and keeps `correct` on the
  // same answer text.
  static void ShuffleAnswers(QuizQuestion& q);
  // A random whole number in 0..n-1 (0 when n is at most 1) from the quiz's random source.
  static int RandomIndex(int n);

  static int CachedVersion(std::string_view storyId);
  // The built-in set of the story: 1807 for index 0, 1943 for any other.
  static std::vector<QuizQuestion> BuiltIn(int storyIndex);
  // Stores a set downloaded for `storyId` (see above); false, with a warning, when it is not.
  static bool Store(std::string_view storyId, const QuizSetDto& set);
  // The usable questions of a set, in order: a text, 2 to 4 answers each with a text, exactly
  // one correct; texts within their limits; an id (when given) not used by an earlier one.
  static std::vector<QuizQuestion> Convert(const QuizSetDto& set);
  // Why a question of a downloaded set cannot be asked; empty when it can.
  static std::string Unusable(const QuizQuestionDto& q);

  // The cache folder; empty when the world has no data folder.
  static std::filesystem::path Folder();
  // The cache file of a story; empty when the id names no file.
  static std::filesystem::path PathFor(std::string_view storyId);
  // The file name of a story id; empty for an id that names no file.
  static std::string FileNameFor(std::string_view storyId);
  // The cached set of the story; none when there is none or it cannot be read (logged).
  static std::optional<QuizSetDto> ReadCache(std::string_view storyId);

  // The number of chapters of a story: 3 for index 0, 2 for index 1, 1 for any other.
  static int ChapterCount(int storyIndex);

 private:
  // The usable part of a set: its usable questions, at most MaxQuestions.
  static QuizSetDto UsablePart(const QuizSetDto& set, int* dropped, int* uncategorised);
};

}  // namespace qor
