/*
 * Turns a story and chapter into a shuffled quiz and maintains the cached sets it draws from.
 * ForStory reads the cache, converts it, filters by chapter and, when that leaves fewer than ten
 * questions, compares with the built-in set before TakeTen draws. Store goes the other way: it
 * checks a downloaded set, cuts it to its usable part and writes it where ReadCache looks. Both
 * directions pass through ForEachUsable, so a set is filtered by the same rules when written and
 * after it is read back.
 */
#include "system/QuizSystem/QuizCatalog.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <unordered_set>
#include <utility>

#include "platform/core/World.h"
#include "platform/services/Files.h"
#include "platform/services/Random.h"
#include "system/ClassSystem/QorApiJson.h"
#include "system/ClassSystem/QorSessionFlow.h"
#include "system/QuizSystem/QuizBuiltInQuestions.h"
#include "system/QuizSystem/QuizSetReader.h"

namespace qor {

namespace fs = std::filesystem;
using platform::Files;
using platform::World;

namespace {

constexpr std::size_t kShownIdBytes = 64;

platform::Log& Log() { return World::Current().log(); }

// The quiz's own generator, for a host without a random source.
struct Shuffler {
  // Seeded once, when the world first needs it; later calls go on with the same sequence instead
  // of reseeding from the clock.
  std::mt19937_64 engine{static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
};

bool AllowedInFileName(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// A story id from the server as it may stand in a log line: cut short, no control characters.
std::string Shown(std::string_view id) {
  std::string out(id.substr(0, kShownIdBytes));
  // The cast matters where char is signed: bytes of 0x80 and up, as in UTF-8 letters, would
  // otherwise be negative, compare below 0x20 and turn into question marks.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  if (id.size() > kShownIdBytes) out += "...";
  return out;
}

int CountOf(const std::vector<const QuizQuestion*>& questions, std::string_view category) {
  return static_cast<int>(std::count_if(questions.begin(), questions.end(),
                                        [&](const QuizQuestion* q) { return q->category == category; }));
}

std::vector<QuizQuestion> AllowedOf(const std::vector<QuizQuestion>& all, int chapter, int lastChapter) {
  std::vector<QuizQuestion> out;
  for (const auto& q : all)
    if (q.AllowedAfter(chapter, lastChapter)) out.push_back(q);
  return out;
}

QuizQuestion FromDto(const QuizQuestionDto& dto) {
  QuizQuestion q;
  q.question = dto.text;
  q.category = dto.category;
  q.chapters = dto.chapters;
  q.answers.reserve(dto.answers.size());
  for (std::size_t i = 0; i < dto.answers.size(); ++i) {
    // The position becomes the letter: the third answer, i = 2, gets C. This relies on Unusable
    // having limited the number of answers and required exactly one correct, so q.correct is set
    // once.
    const auto indicator = static_cast<StoryChoiceIndicator>(static_cast<int>(i));
    q.answers.push_back({dto.answers[i].text, indicator});
    if (dto.answers[i].is_correct) q.correct = indicator;
  }
  return q;
}

// Calls `keep` for each usable question of the set, in order, up to MaxQuestions of them.
template <class Keep>
void ForEachUsable(const QuizSetDto& set, Keep keep) {
  std::unordered_set<std::string_view> ids;
  int kept = 0;
  for (const auto& q : set.questions) {
    if (kept == QuizCatalog::MaxQuestions) break;
    if (!QuizCatalog::Unusable(q).empty()) continue;
    // Ids are recorded only after the usable check, so a broken question does not block a later
    // good one with the same id. Questions without an id are not compared with one another.
    if (!q.id.empty() && !ids.insert(q.id).second) continue;  // the same question again
    keep(q);
    ++kept;
  }
}

}  // namespace

// ---- drawing ---------------------------------------------------------------------------------

int QuizCatalog::ChapterCount(int storyIndex) { return QorSessionFlow::ChapterCount(storyIndex); }

std::vector<QuizQuestion> QuizCatalog::ForStory(std::string_view storyId, int storyIndex) {
  return ForStory(storyId, storyIndex, ChapterCount(storyIndex));
}

std::vector<QuizQuestion> QuizCatalog::ForStory(std::string_view storyId, int storyIndex, int chapter) {
  const int lastChapter = ChapterCount(storyIndex);
  // clamp needs an upper bound of at least 1, which ChapterCount gives even for an unknown story
  // index. Chapter 5 of a three-chapter story becomes 3, chapter 0 becomes 1.
  chapter = std::clamp(chapter, 1, lastChapter);
  const std::string prefix =
      "[QOR] Quiz: " + std::string(storyId) + " ch. " + std::to_string(chapter) + "/" + std::to_string(lastChapter);

  std::vector<QuizQuestion> downloaded;
  if (auto set = ReadCache(storyId)) {
    const std::vector<QuizQuestion> all = Convert(*set);
    downloaded = AllowedOf(all, chapter, lastChapter);
    const std::string version = std::to_string(set->version);
    if (static_cast<int>(downloaded.size()) >= QuizLength) {
      Log().Info(prefix + " -- downloaded set, version " + version + ", " + Describe(downloaded) + " allowed of " +
                 std::to_string(all.size()) + ".");
      return TakeTen(downloaded);
    }
    Log().Info(prefix + " -- the downloaded set (version " + version + ") has only " +
               std::to_string(downloaded.size()) + " questions for this chapter. Using the built-in set.");
  }

  const std::vector<QuizQuestion> builtIn = BuiltIn(storyIndex);
  const std::vector<QuizQuestion> allowed = AllowedOf(builtIn, chapter, lastChapter);
  // Reached with fewer than ten downloaded questions, or none. The larger set wins and a tie goes
  // to the built-in one: 7 downloaded against 5 built-in uses the downloaded set, 7 against 7 the
  // built-in.
  if (allowed.size() < downloaded.size()) {
    Log().Warning(prefix + " -- both sets are short; the downloaded one has more (" + Describe(downloaded) +
                  "). The quiz is shorter rather than asking ahead of the story.");
    return TakeTen(downloaded);
  }
  if (static_cast<int>(allowed.size()) < QuizLength)
    Log().Warning(prefix + " -- the built-in set has only " + std::to_string(allowed.size()) +
                  " questions for this chapter. The quiz is shorter rather than asking ahead of the story.");
  Log().Info(prefix + " -- built-in set, " + Describe(allowed) + " allowed of " + std::to_string(builtIn.size()) + ".");
  return TakeTen(allowed);
}

std::vector<QuizQuestion> QuizCatalog::TakeTen(const std::vector<QuizQuestion>& pool) {
  // Drawing works on pointers into pool, which must therefore not change before the chosen
  // questions are copied into out. With 9 story, 3 context and 1 timeline questions the quotas
  // give 4 + 3 + 1 = 8, and 2 of the remaining 5 fill up to the target of 10.
  std::vector<const QuizQuestion*> rest;
  rest.reserve(pool.size());
  for (const auto& q : pool) rest.push_back(&q);
  const std::size_t target = std::min<std::size_t>(QuizLength, rest.size());

  std::vector<const QuizQuestion*> drawn;
  drawn.reserve(QuizLength);
  DrawCategory(rest, drawn, QuizCategory::Story, QuizCategory::StoryCount);
  DrawCategory(rest, drawn, QuizCategory::Context, QuizCategory::ContextCount);
  DrawCategory(rest, drawn, QuizCategory::Timeline, QuizCategory::TimelineCount);
  // Places a category could not fill go to random questions of any category.
  if (drawn.size() < target) {
    const std::size_t fill = std::min(target - drawn.size(), rest.size());
    ShuffleFront(rest, fill);
    drawn.insert(drawn.end(), rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(fill));
  }
  if (drawn.size() > target) drawn.resize(target);
  // Until here the category draws stand in blocks one after another, so the mixed order of the
  // quiz comes from this shuffle.
  Shuffle(drawn);

  std::vector<QuizQuestion> out;
  out.reserve(drawn.size());
  for (const QuizQuestion* q : drawn) {
    out.push_back(*q);
    ShuffleAnswers(out.back());
  }
  Log().Info("[QOR] Quiz: drew " + std::to_string(drawn.size()) + " of " + std::to_string(pool.size()) + " -- " +
             std::to_string(CountOf(drawn, QuizCategory::Story)) + " story, " +
             std::to_string(CountOf(drawn, QuizCategory::Context)) + " context, " +
             std::to_string(CountOf(drawn, QuizCategory::Timeline)) + " timeline.");
  return out;
}

void QuizCatalog::DrawCategory(std::vector<const QuizQuestion*>& rest, std::vector<const QuizQuestion*>& drawn,
                               std::string_view category, int count) {
  std::vector<const QuizQuestion*> ofCategory;
  for (const QuizQuestion* q : rest)
    if (q->category == category) ofCategory.push_back(q);
  // A negative count is raised to 0 before the cast; as std::size_t it would become a huge number
  // and take the whole category.
  const std::size_t take = std::min(ofCategory.size(), static_cast<std::size_t>(std::max(0, count)));
  ShuffleFront(ofCategory, take);
  ofCategory.resize(take);
  drawn.insert(drawn.end(), ofCategory.begin(), ofCategory.end());
  // Compares addresses, not contents, so exactly the drawn entries leave rest and a later category
  // or the fill cannot draw the same entry again.
  std::erase_if(rest, [&](const QuizQuestion* q) {
    return std::find(ofCategory.begin(), ofCategory.end(), q) != ofCategory.end();
  });
}

int QuizCatalog::Count(const std::vector<QuizQuestion>& questions, std::string_view category) {
  return static_cast<int>(
      std::count_if(questions.begin(), questions.end(), [&](const QuizQuestion& q) { return q.category == category; }));
}

std::string QuizCatalog::Describe(const std::vector<QuizQuestion>& questions) {
  return std::to_string(questions.size()) + " (" + std::to_string(Count(questions, QuizCategory::Story)) + "/" +
         std::to_string(Count(questions, QuizCategory::Context)) + "/" +
         std::to_string(Count(questions, QuizCategory::Timeline)) + ")";
}

void QuizCatalog::ShuffleAnswers(QuizQuestion& q) {
  if (q.answers.size() <= 1) return;
  // The text is what follows the right answer through the shuffle, since the letters are handed
  // out anew below. If A held the right text and the shuffle puts it second, it is relabelled B
  // and correct becomes B.
  std::optional<std::string> correctText;
  for (const auto& a : q.answers)
    if (a.indicator == q.correct) {
      correctText = a.answer;
      break;
    }
  Shuffle(q.answers);
  for (std::size_t k = 0; k < q.answers.size(); ++k) {
    const auto indicator = static_cast<StoryChoiceIndicator>(static_cast<int>(k));
    q.answers[k].indicator = indicator;
    if (correctText && q.answers[k].answer == *correctText) q.correct = indicator;
  }
}

int QuizCatalog::RandomIndex(int n) {
  // Returns without using the random source, so a pick with one choice does not move a seeded
  // sequence on.
  if (n <= 1) return 0;
  auto& w = World::Current();
  if (auto* random = w.services().Find<platform::Random>()) return random->Range(0, n);
  return std::uniform_int_distribution<int>(0, n - 1)(w.Static<Shuffler>().engine);
}

std::vector<QuizQuestion> QuizCatalog::BuiltIn(int storyIndex) {
  return storyIndex == 0 ? QuizBuiltInQuestions::Story1807() : QuizBuiltInQuestions::Story1943();
}

// ---- downloaded sets -------------------------------------------------------------------------

std::string QuizCatalog::Unusable(const QuizQuestionDto& q) {
  if (q.text.empty()) return "no question text";
  if (q.text.size() > MaxQuestionBytes) return "a question text of " + std::to_string(q.text.size()) + " bytes";
  if (q.answers.size() < 2 || q.answers.size() > static_cast<std::size_t>(QuizQuestion::MaxAnswers))
    return std::to_string(q.answers.size()) + " answers";
  int correct = 0;
  for (const auto& a : q.answers) {
    if (a.text.empty()) return "an answer without text";
    if (a.text.size() > MaxAnswerBytes) return "an answer text of " + std::to_string(a.text.size()) + " bytes";
    if (a.is_correct) ++correct;
  }
  if (correct != 1) return std::to_string(correct) + " correct answers";
  return {};
}

std::vector<QuizQuestion> QuizCatalog::Convert(const QuizSetDto& set) {
  std::vector<QuizQuestion> out;
  out.reserve(std::min<std::size_t>(set.questions.size(), MaxQuestions));
  ForEachUsable(set, [&](const QuizQuestionDto& q) { out.push_back(FromDto(q)); });
  return out;
}

QuizSetDto QuizCatalog::UsablePart(const QuizSetDto& set, int* dropped, int* uncategorised) {
  QuizSetDto out;
  out.story_id = set.story_id;
  // The version is kept although questions may be left out, because QorQuizSync later sends it to
  // the server and Store compares new sets against it.
  out.version = set.version;
  *uncategorised = 0;
  // Of 2005 questions with 3 unusable ones, 2000 are kept and 5 count as dropped: the 3 and the 2
  // beyond MaxQuestions. Questions of an unknown category stay in and are just counted.
  ForEachUsable(set, [&](const QuizQuestionDto& q) {
    out.questions.push_back(q);
    if (!QuizCategory::IsKnown(q.category)) ++*uncategorised;
  });
  // Those past the limit count as left out too.
  *dropped = static_cast<int>(set.questions.size() - out.questions.size());
  return out;
}

bool QuizCatalog::Store(std::string_view storyId, const QuizSetDto& set) {
  if (storyId.empty() || set.story_id.empty()) {
    Log().Warning("[QOR] Quiz: a set without a story_id was not stored.");
    return false;
  }
  if (set.story_id != storyId) {
    Log().Warning("[QOR] Quiz: the server answered with the set of " + Shown(set.story_id) + " when " + Shown(storyId) +
                  " was asked for; it was not stored.");
    return false;
  }
  const fs::path path = PathFor(storyId);
  if (path.empty()) {
    Log().Warning("[QOR] Quiz: the story id " + Shown(storyId) + " names no cache file; the set was not stored.");
    return false;
  }
  int dropped = 0, uncategorised = 0;
  const QuizSetDto usable = UsablePart(set, &dropped, &uncategorised);
  // Counts what is left after filtering, so a set of 20 questions with 17 unusable ones is
  // refused: 3 is below 4.
  if (static_cast<int>(usable.questions.size()) < MinimumQuestions) {
    Log().Warning("[QOR] Quiz: the set for " + Shown(storyId) + " has too few usable questions and was not stored.");
    return false;
  }
  // This is 0 when no cached set can be read, so an unreadable file does not hold back a set of
  // version 1. An equal version passes and is written again.
  const int cached = CachedVersion(storyId);
  if (set.version < cached) {
    Log().Warning("[QOR] Quiz: the server sent version " + std::to_string(set.version) + " for " + Shown(storyId) +
                  ", older than the cached version " + std::to_string(cached) + "; the cached set is kept.");
    return false;
  }
  if (dropped > 0)
    Log().Warning("[QOR] Quiz: " + std::to_string(dropped) + " of " + std::to_string(set.questions.size()) +
                  " questions of the set for " + Shown(storyId) + " cannot be asked and were left out.");
  if (uncategorised > 0)
    Log().Warning("[QOR] Quiz: " + std::to_string(uncategorised) + " questions of the set for " + Shown(storyId) +
                  " have no known category; they only fill places the others leave.");
  std::string error = "the app has no data folder";
  if (Folder().empty() || !Files::CreateFolder(Folder(), &error) ||
      !Files::WriteAtomic(path, QorApiJson::Write(usable), &error)) {
    Log().Warning("[QOR] Quiz: could not store the set: " + error);
    return false;
  }
  Log().Info("[QOR] Quiz: stored version " + std::to_string(set.version) + " for " + Shown(storyId) + ".");
  return true;
}

// ---- the cache -------------------------------------------------------------------------------

fs::path QuizCatalog::Folder() {
  const auto* files = World::Current().services().Find<Files>();
  return files ? files->persistentDataPath() / FolderName : fs::path();
}

std::string QuizCatalog::FileNameFor(std::string_view storyId) {
  if (storyId.empty() || storyId.size() > MaxStoryIdBytes) return {};
  std::string name(storyId);
  // Each byte is judged by itself, so a slash becomes one '-' and a two-byte UTF-8 letter becomes
  // two. No separator survives, which keeps the name a single path component.
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !AllowedInFileName(c); }, '-');
  if (name == "." || name == "..") return {};
  return name + Extension;
}

fs::path QuizCatalog::PathFor(std::string_view storyId) {
  const std::string name = FileNameFor(storyId);
  const fs::path folder = Folder();
  return name.empty() || folder.empty() ? fs::path() : folder / name;
}

std::optional<QuizSetDto> QuizCatalog::ReadCache(std::string_view storyId) {
  const fs::path path = PathFor(storyId);
  std::error_code ec;
  // A missing file is the normal case before the first download and is not logged. The error_code
  // overload keeps exists from throwing on a file system error.
  if (path.empty() || !fs::exists(path, ec)) return std::nullopt;
  std::string error;
  auto text = Files::Read(path, &error, MaxCacheBytes);
  std::optional<QuizSetDto> set;
  if (text) set = QuizSetReader::Read(*text, &error);
  if (!set) {
    Log().Warning("[QOR] Quiz: could not read the cached set: " + error);
    return std::nullopt;
  }
  // Different ids can share a file name: "a/b" and "a-b" both give a-b.json. The id inside the
  // file tells whose set it is, and the other story is treated as having no cache.
  if (set->story_id != storyId) {
    Log().Warning("[QOR] Quiz: could not read the cached set: " + path.filename().string() + " holds the set of " +
                  Shown(set->story_id) + ", not of " + Shown(storyId) + ".");
    return std::nullopt;
  }
  return set;
}

// Reads and parses the whole cache file on each call; a set that ReadCache rejects counts as
// version 0.
int QuizCatalog::CachedVersion(std::string_view storyId) {
  auto set = ReadCache(storyId);
  return set ? set->version : 0;
}

}  // namespace qor
