#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <sndfile.h>

#include "platform/assets/AssetStore.h"
#include "support/TestWorld.h"
#include "system/ContentLoaderSystem/ContentLoaderSystem.h"

using namespace qor;
namespace fs = std::filesystem;

namespace {

class ContentLoaderTest : public ::testing::Test {
 protected:
  test::TestWorld w;
  fs::path root = test::MakeTempFolder("content");

  ContentLoaderTest() {
    w->services().Set<platform::AssetStore>(std::make_unique<platform::AssetStore>(std::vector<fs::path>{root}));
  }
  ~ContentLoaderTest() override { fs::remove_all(root); }

  void Write(const std::string& path, nlohmann::json record) {
    fs::path p = root / (path + ".json");
    fs::create_directories(p.parent_path());
    std::ofstream(p) << record.dump();
  }
  void Story(const std::string& asset, int cue) {
    Write("Stories/StoryData/" + asset, {{"kind", "StoryData"}, {"cueID", cue}, {"storyName", asset}});
  }
  void Chapter(int story, const std::string& asset, const std::string& key) {
    Write("Stories/Story" + std::to_string(story) + "/ChapterData/Chapters/" + asset,
          {{"kind", "ChapterData"}, {"cueID", key}, {"chapterTitle", asset}});
  }
  void Media(int story, int chapter, const std::string& asset, int cue) {
    Write("Stories/Story" + std::to_string(story) + "/ChapterData/Chapter" + std::to_string(chapter) + "/Media/" + asset,
          {{"kind", "NewMedia"}, {"cueID", cue}, {"type", 1}});
  }
  static std::vector<std::string> StoryNames() {
    std::vector<std::string> out;
    for (auto& s : ContentLoaderSystem::StoryList()) out.push_back(s.name);
    return out;
  }
  static std::vector<std::string> ChapterNames() {
    std::vector<std::string> out;
    for (auto& c : ContentLoaderSystem::ChapterList()) out.push_back(c.name);
    return out;
  }
  static std::vector<std::string> MediaNames() {
    std::vector<std::string> out;
    for (auto& m : ContentLoaderSystem::MediaList()) out.push_back(m.name);
    return out;
  }
};

}  // namespace

TEST_F(ContentLoaderTest, InstantiateCreatesTheLoaderOnceAndEveryOperationDoesWhenNeeded) {
  EXPECT_FALSE(ContentLoaderSystem::instance());
  EXPECT_TRUE(ContentLoaderSystem::StoryList().empty());  // instantiates on first use
  ASSERT_TRUE(ContentLoaderSystem::instance());
  ContentLoaderSystem::Instantiate();
  auto* loader = w->scene().Find("ContentLoaderSystem");
  ASSERT_NE(loader, nullptr);
  auto* child = loader->FindChild("ContentLoaderController");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetComponent<ContentLoaderController>(), ContentLoaderSystem::Controller());
  EXPECT_EQ(w->scene().FindObjectsOfType<ContentLoaderController>().size(), 1u);
}

TEST_F(ContentLoaderTest, CatalogueIsSortedByCueAndDropsTheThirdAndFourthStory) {
  struct Case {
    std::vector<std::pair<std::string, int>> stories;  // asset name, cue
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{{"s3", 3}, {"s0", 0}, {"s2", 2}, {"s1", 1}}, {"s0", "s1"}},
      {{{"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}, {"e", 4}}, {"a", "b", "e"}},
      // Equal cues keep the load order (asset name).
      {{{"x", 1}, {"w", 1}, {"v", 0}, {"z", 5}}, {"v", "w"}},
      // Fewer than four: the removals find nothing at position 2.
      {{{"k", 2}, {"j", 7}, {"i", 1}}, {"i", "k"}},
      {{{"only", 9}}, {"only"}},
      {{}, {}},
  };
  for (auto& c : cases) {
    fs::remove_all(root / "Stories");
    for (auto& [name, cue] : c.stories) Story(name, cue);
    ContentLoaderSystem::LoadStoryAssets();
    EXPECT_EQ(StoryNames(), c.expected) << "with " << c.stories.size() << " stories";
  }
}

TEST_F(ContentLoaderTest, ChaptersAreOrderedByTheirKeyAsText) {
  Chapter(2, "c_ten", "10");
  Chapter(2, "c_two", "2");
  Chapter(2, "c_one", "1");
  Chapter(2, "b_one", "1");  // equal key: load order (asset name) decides
  Chapter(1, "elsewhere", "0");
  ContentLoaderSystem::LoadChapterAssets(2);
  EXPECT_EQ(ChapterNames(), (std::vector<std::string>{"b_one", "c_one", "c_ten", "c_two"}));
  // Loading another story replaces the list.
  ContentLoaderSystem::LoadChapterAssets(1);
  EXPECT_EQ(ChapterNames(), (std::vector<std::string>{"elsewhere"}));
  ContentLoaderSystem::LoadChapterAssets(3);
  EXPECT_TRUE(ChapterNames().empty());
}

TEST_F(ContentLoaderTest, MediaAreSortedByCueAndKeepTheirLoadOrderWithinACue) {
  Media(1, 1, "a_first", 5);
  Media(1, 1, "b_second", 5);
  Media(1, 1, "c_before", 4);
  Media(1, 1, "d_start", 0);
  Media(1, 2, "other_chapter", 0);
  Media(2, 1, "other_story", 0);
  ContentLoaderSystem::LoadMediaAssets(1, 1);
  EXPECT_EQ(MediaNames(), (std::vector<std::string>{"d_start", "c_before", "a_first", "b_second"}));
  EXPECT_EQ(ContentLoaderController::MediaFolder(1, 1), "Stories/Story1/ChapterData/Chapter1/Media");
  EXPECT_EQ(ContentLoaderController::ChapterFolder(12), "Stories/Story12/ChapterData/Chapters");
  ContentLoaderSystem::LoadMediaAssets(1, 2);
  EXPECT_EQ(MediaNames(), (std::vector<std::string>{"other_chapter"}));
  ContentLoaderSystem::LoadMediaAssets(9, 9);
  EXPECT_TRUE(MediaNames().empty());
  EXPECT_TRUE(w.logs.empty());
}

TEST_F(ContentLoaderTest, AMalformedRecordIsSkippedAndTheRestLoads) {
  Media(1, 1, "m0", 0);
  Media(1, 1, "m2", 2);
  Write("Stories/Story1/ChapterData/Chapter1/Media/m1", {{"kind", "NewMedia"}, {"cueID", 1}, {"type", 7}});
  {
    std::ofstream(root / "Stories/Story1/ChapterData/Chapter1/Media/m3.json") << "{ \"kind\": \"NewMedia\", ";
  }
  ContentLoaderSystem::LoadMediaAssets(1, 1);
  EXPECT_EQ(MediaNames(), (std::vector<std::string>{"m0", "m2"}));
  EXPECT_EQ(w.CountLogsStartingWith("[Assets] Skipped malformed asset " +
                                    (root / "Stories/Story1/ChapterData/Chapter1/Media/m1.json").string() +
                                    ": field 'type': value 7 out of range"),
            1);
  EXPECT_EQ(w.CountLogsStartingWith("[Assets] Skipped malformed asset " +
                                    (root / "Stories/Story1/ChapterData/Chapter1/Media/m3.json").string()),
            1);
}

TEST_F(ContentLoaderTest, UnloadOperationsRemoveTheirEntries) {
  for (int i = 0; i < 4; ++i) Media(1, 1, "m" + std::to_string(i), i);
  Chapter(1, "c1", "1");
  Chapter(1, "c2", "2");
  Story("s1", 1);
  Story("s2", 2);
  ContentLoaderSystem::LoadStoryAssets();
  ContentLoaderSystem::LoadChapterAssets(1);
  ContentLoaderSystem::LoadMediaAssets(1, 1);

  ContentLoaderSystem::UnloadMediaAsset(2);
  EXPECT_EQ(MediaNames(), (std::vector<std::string>{"m2", "m3"}));
  ContentLoaderSystem::UnloadMediaAsset(5);  // more than there are
  EXPECT_TRUE(MediaNames().empty());
  ContentLoaderSystem::UnloadChapterAsset(0);
  EXPECT_EQ(ChapterNames(), (std::vector<std::string>{"c2"}));
  ContentLoaderSystem::UnloadStoryAsset(5);  // no such position: nothing happens
  ContentLoaderSystem::UnloadStoryAsset(1);
  EXPECT_EQ(StoryNames(), (std::vector<std::string>{"s1"}));
  ContentLoaderSystem::UnloadAllStoryAssets();
  ContentLoaderSystem::UnloadAllChapterAssets();
  EXPECT_TRUE(StoryNames().empty());
  EXPECT_TRUE(ChapterNames().empty());
}

TEST_F(ContentLoaderTest, LoadingAListReleasesClipsNothingHoldsAnyMore) {
  auto& store = w->Service<platform::AssetStore>();
  for (const char* name : {"held", "dropped"}) {
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    fs::create_directories(root / "Audio");
    SNDFILE* f = sf_open((root / "Audio" / (std::string(name) + ".wav")).c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<short> samples(80, 0);
    sf_write_short(f, samples.data(), 80);
    sf_close(f);
  }
  auto held = store.LoadAudioClip("Audio/held");
  std::weak_ptr<platform::AudioClip> dropped = store.LoadAudioClip("Audio/dropped");
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(store.loadedClipCount(), 2u);
  Media(1, 1, "m0", 0);
  ContentLoaderSystem::LoadMediaAssets(1, 1);
  EXPECT_TRUE(dropped.expired());
  EXPECT_EQ(store.loadedClipCount(), 1u);
  EXPECT_EQ(store.LoadAudioClip("Audio/held"), held);
}

TEST_F(ContentLoaderTest, WithoutAnAssetStoreTheListsStayEmptyAndItIsLogged) {
  w->services().Remove<platform::AssetStore>();
  ContentLoaderSystem::LoadStoryAssets();
  ContentLoaderSystem::LoadMediaAssets(1, 1);
  EXPECT_TRUE(StoryNames().empty());
  EXPECT_TRUE(MediaNames().empty());
  EXPECT_EQ(w.CountLogsStartingWith("ContentLoader: no asset store"), 2);
}
