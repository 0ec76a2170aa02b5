// The shipped demo content, as the app loads it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/assets/AssetStore.h"
#include "support/TestWorld.h"
#include "system/ContentLoaderSystem/ContentLoaderSystem.h"

using namespace qor;

namespace {

// Loads the demo content through the same loader calls the app makes and checks the result. The
// fixture puts an AssetStore over two content folders into the test world's services, then creates
// the loader and reads the stories; the chapter and media lists are filled later by the tests,
// with story and chapter numbers that start at 1. ClipLength opens a referenced clip and turns a
// missing one into a failure plus length 0. The sound holder test goes past the loader and reads
// its asset straight from the store.
struct SoundHolder {
  static constexpr std::string_view AssetKind = "GUISoundHolder";
  std::vector<std::string> AudioClips;
};
// The json library finds this function by its argument types when it converts to SoundHolder. at()
// throws when AudioClips is absent, so a holder without the list is an error and not an empty
// holder.
void from_json(const nlohmann::json& j, SoundHolder& h) { h.AudioClips = j.at("AudioClips").get<std::vector<std::string>>(); }

class DemoContentTest : public ::testing::Test {
 protected:
  test::TestWorld w;
  platform::AssetStore* store = nullptr;

  DemoContentTest() {
    // The services own the store and this pointer only borrows it. The store has to be in place
    // before LoadStoryAssets reads from it.
    store = &w->services().Set<platform::AssetStore>(std::make_unique<platform::AssetStore>(
        std::vector<std::filesystem::path>{QOR_TEST_CONTENT, QOR_CONTENT_AUDIO}));
    ContentLoaderSystem::Instantiate();
    ContentLoaderSystem::LoadStoryAssets();
  }
  // Every referenced clip exists and can be opened; returns its length.
  double ClipLength(const std::string& path) {
    auto clip = store->LoadAudioClip(path);
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a function
    // that returns double. The 0 below then also fails the callers' length checks.
    EXPECT_NE(clip, nullptr) << path;
    return clip ? clip->length() : 0;
  }
};

}  // namespace

TEST_F(DemoContentTest, TheCatalogueHoldsThe1807And1943StoriesWithTheirChapters) {
  const auto& stories = ContentLoaderSystem::StoryList();
  // ASSERT, because the lines below index stories 0 and 1.
  ASSERT_EQ(stories.size(), 2u);
  EXPECT_NE(stories[0].storyName.find("1807"), std::string::npos);
  EXPECT_NE(stories[1].storyName.find("1943"), std::string::npos);
  const size_t expectedChapters[] = {3, 2};
  for (size_t s = 0; s < stories.size(); ++s) {
    const auto& story = stories[s];
    EXPECT_FALSE(story.storyDescription.empty());
    EXPECT_EQ(story.storyColor.a, 1.0f);
    EXPECT_GT(ClipLength(story.GUITheme), 10);
    EXPECT_GT(ClipLength(story.GUIThemeClick), 0);
    // Index s counts from 0 and the loader from 1, so s = 0 loads story 1. The call comes before
    // ChapterList, which is then read for this story.
    ContentLoaderSystem::LoadChapterAssets(static_cast<int>(s) + 1);
    const auto& chapters = ContentLoaderSystem::ChapterList();
    ASSERT_EQ(chapters.size(), expectedChapters[s]);
    EXPECT_EQ(story.chapterCount, static_cast<int>(chapters.size()));
    for (const auto& ch : chapters) {
      EXPECT_FALSE(ch.chapterTitle.empty());
      EXPECT_FALSE(ch.chapterDescripton.empty());
      EXPECT_GE(ch.chapterDuration, 120);
      EXPECT_GT(ClipLength(ch.GUItheme), 10);
    }
  }
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(w.logs.empty()) << w.logs.front().text;
}

TEST_F(DemoContentTest, EveryChapterRunsFromCueZeroWithoutGapsAndBranchesOnce) {
  const size_t chapterCounts[] = {3, 2};
  for (int s = 1; s <= 2; ++s) {
    for (int c = 1; c <= static_cast<int>(chapterCounts[s - 1]); ++c) {
      SCOPED_TRACE("story " + std::to_string(s) + " chapter " + std::to_string(c));
      ContentLoaderSystem::LoadMediaAssets(s, c);
      const auto& media = ContentLoaderSystem::MediaList();
      ASSERT_FALSE(media.empty());
      std::map<int, std::vector<const NewMedia*>> byCue;
      // The pointers lead into the loader's own list. The map is built anew for each chapter, so
      // none is used after the next LoadMediaAssets.
      for (const auto& m : media) byCue[m.cueID].push_back(&m);
      // A gap in the cue numbers would send the chapter back to its start.
      int expectedCue = 0;
      // The map runs in ascending order, so the cues must read 0, 1, 2 and so on. Cues 0, 1, 3
      // fail at the third, where 3 meets an expected 2.
      for (const auto& [cue, list] : byCue) EXPECT_EQ(cue, expectedCue++);
      int branches = 0;
      for (const auto& [cue, list] : byCue) {
        if (list.size() < 2) continue;
        ++branches;
        std::set<bool> outcomes;
        std::set<StoryChoiceIndicator> answers;
        for (auto* m : list) {
          outcomes.insert(m->challengeOutcome);
          answers.insert(m->indicator);
        }
        // Sets drop duplicates, so their sizes tell what differs. Both outcomes must occur at a
        // branching cue, and no two entries there may share an indicator.
        EXPECT_EQ(outcomes.size(), 2u) << "cue " << cue;
        EXPECT_EQ(answers.size(), list.size()) << "cue " << cue;
      }
      EXPECT_GE(branches, 1);
      for (const auto& m : media) {
        if (m.type != MediaType::Part) continue;
        // A part ends 5 s before its narration ends; the music must last that long.
        const double narration = ClipLength(m.narrativeTrackPath);
        EXPECT_GT(narration, 15) << m.name;
        EXPECT_GE(ClipLength(m.musicTrackPath), narration) << m.name;
      }
    }
  }
  EXPECT_TRUE(w.logs.empty()) << w.logs.front().text;
}

TEST_F(DemoContentTest, TheInterfaceSoundHolderNamesTheTwelveSounds) {
  auto holder = store->Load<SoundHolder>("AudioFiles/GUISoundHolder");
  ASSERT_TRUE(holder);
  // The order counts as well as the names, because the loop below compares index by index.
  const std::vector<std::string> names = {
      "AutoPause", "AutoResume", "ChapterFinished", "ChapterSwipeLeft_End", "ChapterSwipeLeft_Start",
      "ChapterSwipeRight_Start", "Click", "PlayPause", "StorySwipeLeft_End", "StorySwipeLeft_Start",
      "StorySwipeRight_End", "StorySwipeRight_Start"};
  ASSERT_EQ(holder->AudioClips.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(holder->AudioClips[i], "AudioFiles/" + names[i]);
    auto clip = store->LoadAudioClip(holder->AudioClips[i]);
    ASSERT_NE(clip, nullptr) << names[i];
    EXPECT_EQ(clip->name(), names[i]);
    EXPECT_GT(clip->length(), 0.02);
  }
}
