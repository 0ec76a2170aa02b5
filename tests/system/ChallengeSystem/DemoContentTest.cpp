/*
 * Checks the demo content itself: the feedback library and each chapter's media records are loaded
 * through an asset store over two content roots, and the audio paths they name are looked up
 * there. A missing clip is reported without stopping, so one run can list several gaps. The
 * chapter test finds its folders by counting up, groups the records by cue and follows each
 * challenge to the cue after it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/assets/AssetStore.h"
#include "support/TestWorld.h"
#include "system/ChallengeSystem/Feedback/FeedbackLibrary.h"
#include "system/ContentCreation/NewMedia.h"

using namespace qor;

namespace {

class DemoContent : public ::testing::Test {
 protected:
  test::TestWorld w;
  // Declared after the world because it takes a pointer to the world's log: members are destroyed
  // in reverse order, so the store goes first.
  platform::AssetStore store{{QOR_TEST_CONTENT, QOR_CONTENT_AUDIO}, &w->log()};

  void ExpectClip(const std::string& path, const std::string& where) {
    EXPECT_FALSE(store.FindAudioFile(path).empty()) << where << ": no audio for " << path;
  }
};

TEST_F(DemoContent, TheFeedbackLibraryHasDanishLinesForEveryKind) {
  auto lib = store.Load<FeedbackLibrary>(FeedbackLibrary::ResourcePath);
  ASSERT_TRUE(lib.has_value());
  const std::map<std::string, const std::vector<std::string>*> lists = {
      {"positive", &lib->positive},         {"positiveSpeedUp", &lib->positiveSpeedUp},
      {"positiveSlowDown", &lib->positiveSlowDown}, {"positiveKeepPace", &lib->positiveKeepPace},
      {"tooSlow", &lib->tooSlow},           {"tooFast", &lib->tooFast},
      {"offPace", &lib->offPace}};
  for (const auto& [name, list] : lists) {
    EXPECT_GE(list->size(), 2u) << name << " needs lines to vary between";
    for (const auto& path : *list) ExpectClip(path, name);
  }
}

// Every demo chapter holds a challenge alone at its cue, whose lines exist, followed by a cue
// with one alternative for a won and one for a lost challenge; together the chapters use all
// three kinds.
TEST_F(DemoContent, ChaptersBranchOnTheirChallenges) {
  std::set<ChallengeType> kinds;
  int chapters = 0;
  int choiceChallenges = 0;
  for (int story = 1; story <= 2; ++story) {
    // There is no upper bound: the first chapter number without media ends the story. A gap in the
    // numbering would hide the later chapters, which the fixed chapter total at the end then
    // shows.
    for (int chapter = 1;; ++chapter) {
      const std::string folder =
          "Stories/Story" + std::to_string(story) + "/ChapterData/Chapter" + std::to_string(chapter) + "/Media";
      const auto media = store.LoadAll<NewMedia>(folder);
      if (media.empty()) break;
      ++chapters;
      std::map<int, std::vector<const NewMedia*>> byCue;
      for (const auto& m : media) byCue[m.cueID].push_back(&m);
      int challenges = 0;
      for (const auto& [cue, list] : byCue) {
        // A challenge that shares its cue with other media is passed over, so a chapter whose only
        // challenge is not alone fails the count below.
        if (list.size() != 1 || list.front()->type != MediaType::Challenge) continue;
        ++challenges;
        const auto& d = list.front()->challengeData;
        kinds.insert(d.type);
        EXPECT_GT(d.duration, 0) << folder;
        for (const auto& p : d.positiveFeedback) ExpectClip(p, folder);
        for (const auto& p : d.negativeFeedback) ExpectClip(p, folder);
        if (!d.positiveOpener.empty()) ExpectClip(d.positiveOpener, folder);
        if (!d.negativeOpener.empty()) ExpectClip(d.negativeOpener, folder);
        ExpectClip(list.front()->narrativeTrackPath, folder);
        ExpectClip(list.front()->musicTrackPath, folder);
        if (d.choiceChallenge) {
          ++choiceChallenges;
          // Its own lines for each pace and the music it switches to.
          for (const auto* lines : {&d.SpeedUpFeedback, &d.SlowDownFeedback}) {
            EXPECT_FALSE(lines->empty()) << folder;
            for (const auto& p : *lines) ExpectClip(p, folder);
          }
          for (const auto& p : d.KeepPaceFeedback) ExpectClip(p, folder);
          for (const auto* music : {&d.introMusic, &d.SpeedUpMusic, &d.SlowDownMusic}) ExpectClip(*music, folder);
        }
        // Must come before the subscript below, which would insert an empty list for a missing
        // cue. Cue numbers have to be consecutive here: a challenge at cue 3 needs its
        // alternatives at cue 4.
        ASSERT_TRUE(byCue.count(cue + 1)) << folder << ": nothing after the challenge";
        std::set<bool> outcomes;
        for (const auto* next : byCue[cue + 1]) outcomes.insert(next->challengeOutcome);
        // The set ignores duplicates, so several alternatives for one outcome are fine, but two
        // records that both ask for a win give {true} and fail.
        EXPECT_EQ(outcomes, (std::set<bool>{false, true})) << folder << ": alternatives for won and lost";
      }
      EXPECT_GE(challenges, 1) << folder;
    }
  }
  EXPECT_EQ(chapters, 5);
  EXPECT_EQ(choiceChallenges, 1);
  EXPECT_EQ(kinds, (std::set<ChallengeType>{ChallengeType::SlowDown, ChallengeType::KeepPace, ChallengeType::SpeedUp}));
}

}  // namespace
