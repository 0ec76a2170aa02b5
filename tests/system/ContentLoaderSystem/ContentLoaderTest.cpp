/*
 * Exercises how story, chapter and media records are read from JSON files into lists, and how
 * those lists are sorted, shortened and unloaded. A typical test writes records under a temporary
 * folder that is the only root of the world's asset store, calls a load operation, and reads the
 * names back. The lists belong to one controller in the scene, created on first use, and each load
 * replaces the list of its kind. The world's log tells apart a record skipped as malformed, a
 * value brought into range and a missing asset store.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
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

// Builds the folder layout the loader expects, so a test only names a story, chapter, asset and
// cue.
class ContentLoaderTest : public ::testing::Test {
 protected:
  test::TestWorld w;
  fs::path root = test::MakeTempFolder("content");

  ContentLoaderTest() {
    // This store sees only the temporary folder, so the lists depend on nothing but the records a
    // test writes.
    w->services().Set<platform::AssetStore>(std::make_unique<platform::AssetStore>(std::vector<fs::path>{root}));
  }
  ~ContentLoaderTest() override { fs::remove_all(root); }

  // The path is relative to the root and has no extension. Missing parent folders are created, so
  // records can be written in any order.
  void Write(const std::string& path, nlohmann::json record) {
    fs::path p = root / (path + ".json");
    fs::create_directories(p.parent_path());
    // The unnamed stream closes at the end of this statement, so the record is complete on disk
    // before a load reads it.
    std::ofstream(p) << record.dump();
  }
  void Story(const std::string& asset, int cue) {
    Write("Stories/StoryData/" + asset, {{"kind", "StoryData"}, {"cueID", cue}, {"storyName", asset}});
  }
  // A chapter's cueID is text, unlike the whole number used for stories and media, and this
  // decides how chapters sort.
  void Chapter(int story, const std::string& asset, const std::string& key) {
    Write("Stories/Story" + std::to_string(story) + "/ChapterData/Chapters/" + asset,
          {{"kind", "ChapterData"}, {"cueID", key}, {"chapterTitle", asset}});
  }
  // The type is given as a number here; a record may also name it as text, as the challenge
  // records further down do.
  void Media(int story, int chapter, const std::string& asset, int cue) {
    Write("Stories/Story" + std::to_string(story) + "/ChapterData/Chapter" + std::to_string(chapter) + "/Media/" + asset,
          {{"kind", "NewMedia"}, {"cueID", cue}, {"type", 1}});
  }
  // The name compared is the asset's file name: a record without any title still comes back under
  // it.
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
  // Merely reading a list is enough to create the loader.
  EXPECT_TRUE(ContentLoaderSystem::StoryList().empty());  // instantiates on first use
  ASSERT_TRUE(ContentLoaderSystem::instance());
  // With the loader already there, this call must add nothing; the count of one controller at the
  // end would show a second.
  ContentLoaderSystem::Instantiate();
  auto* loader = w->scene().Find("ContentLoaderSystem");
  ASSERT_NE(loader, nullptr);
  auto* child = loader->FindChild("ContentLoaderController");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetComponent<ContentLoaderController>(), ContentLoaderSystem::Controller());
  EXPECT_EQ(w->scene().FindObjectsOfType<ContentLoaderController>().size(), 1u);
}

// Sorting comes first, then position 2 is removed twice, as the entry behind moves up after the
// first removal. With cues 0 to 4, "c" goes, "d" takes its place and goes too, which leaves "a",
// "b" and "e". With three stories only the last is lost.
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
    // The stories of the previous case would otherwise still be on disk and be loaded again.
    fs::remove_all(root / "Stories");
    for (auto& [name, cue] : c.stories) Story(name, cue);
    ContentLoaderSystem::LoadStoryAssets();
    EXPECT_EQ(StoryNames(), c.expected) << "with " << c.stories.size() << " stories";
  }
}

// Text is compared character by character, so "10" comes before "2". Keys with different numbers
// of digits therefore don't follow their numeric order.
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
  // Story 3 has no chapter folder: the list becomes empty instead of keeping the chapters of story
  // 1.
  ContentLoaderSystem::LoadChapterAssets(3);
  EXPECT_TRUE(ChapterNames().empty());
}

TEST_F(ContentLoaderTest, MediaAreSortedByCueAndKeepTheirLoadOrderWithinACue) {
  Media(1, 1, "a_first", 5);
  Media(1, 1, "b_second", 5);
  Media(1, 1, "c_before", 4);
  Media(1, 1, "d_start", 0);
  // These two share cue 0 with "d_start" but lie in other folders, so they must not show up in the
  // first list.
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
  // A folder that doesn't exist counts as an empty list, not as an error, so nothing is logged for
  // story 9.
  EXPECT_TRUE(w.logs.empty());
}

TEST_F(ContentLoaderTest, AMalformedRecordIsSkippedAndTheRestLoads) {
  Media(1, 1, "m0", 0);
  Media(1, 1, "m2", 2);
  // Valid JSON whose type number has no meaning to the loader.
  Write("Stories/Story1/ChapterData/Chapter1/Media/m1", {{"kind", "NewMedia"}, {"cueID", 1}, {"type", 7}});
  {
    // Written by hand because Write can only produce complete JSON, and this record has to break
    // off in the middle.
    std::ofstream(root / "Stories/Story1/ChapterData/Chapter1/Media/m3.json") << "{ \"kind\": \"NewMedia\", ";
  }
  ContentLoaderSystem::LoadMediaAssets(1, 1);
  EXPECT_EQ(MediaNames(), (std::vector<std::string>{"m0", "m2"}));
  EXPECT_EQ(w.CountLogsStartingWith("[Assets] Skipped malformed asset " +
                                    (root / "Stories/Story1/ChapterData/Chapter1/Media/m1.json").string() +
                                    ": field 'type': value 7 out of range"),
            1);
  // Only the text up to the file name is compared, leaving the wording of the parse error open.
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

  // For media the argument is a count taken from the front: 2 removes m0 and m1. For chapters and
  // stories, below, it is a position.
  ContentLoaderSystem::UnloadMediaAsset(2);
  EXPECT_EQ(MediaNames(), (std::vector<std::string>{"m2", "m3"}));
  ContentLoaderSystem::UnloadMediaAsset(5);  // more than there are
  EXPECT_TRUE(MediaNames().empty());
  // Position 0 removes the first chapter only.
  ContentLoaderSystem::UnloadChapterAsset(0);
  EXPECT_EQ(ChapterNames(), (std::vector<std::string>{"c2"}));
  ContentLoaderSystem::UnloadStoryAsset(5);  // no such position: nothing happens
  // Position 1 is the second story, so "s2" goes and "s1" stays.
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
    // For writing, libsndfile needs the sample rate, channel count and format filled in
    // beforehand; the other fields start at zero.
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    fs::create_directories(root / "Audio");
    SNDFILE* f = sf_open((root / "Audio" / (std::string(name) + ".wav")).c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<short> samples(80, 0);
    sf_write_short(f, samples.data(), 80);
    // Closing completes the file, so it has to happen before the store reads the clip.
    sf_close(f);
  }
  auto held = store.LoadAudioClip("Audio/held");
  // A weak pointer watches the clip without keeping it alive. The count of 2 below shows that the
  // store itself still holds it at this point.
  std::weak_ptr<platform::AudioClip> dropped = store.LoadAudioClip("Audio/dropped");
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(store.loadedClipCount(), 2u);
  Media(1, 1, "m0", 0);
  // The list's content doesn't matter here; loading it is what makes the store let go of clips
  // that no one else holds.
  ContentLoaderSystem::LoadMediaAssets(1, 1);
  EXPECT_TRUE(dropped.expired());
  EXPECT_EQ(store.loadedClipCount(), 1u);
  // The same pointer comes back, so the held clip was kept and not read a second time.
  EXPECT_EQ(store.LoadAudioClip("Audio/held"), held);
}

TEST_F(ContentLoaderTest, WithoutAnAssetStoreTheListsStayEmptyAndItIsLogged) {
  // Taking the store away makes each of the two loads log one line; reading the lists afterwards
  // adds none, which is why 2 is expected.
  w->services().Remove<platform::AssetStore>();
  ContentLoaderSystem::LoadStoryAssets();
  ContentLoaderSystem::LoadMediaAssets(1, 1);
  EXPECT_TRUE(StoryNames().empty());
  EXPECT_TRUE(MediaNames().empty());
  EXPECT_EQ(w.CountLogsStartingWith("ContentLoader: no asset store"), 2);
}

TEST_F(ContentLoaderTest, ANumberItsFieldCannotHoldMakesTheRecordMalformed) {
  // Each "bad" record holds one number out of its field's range; the loader skips it with
  // the field named, and loads its good neighbour.
  struct Case {
    const char* kind;
    const char* field;  // as written in the record
    const char* json;   // the number as written in the file
    const char* error;  // the log line after the file name
  };
  // The rows cover whole-number and decimal fields, at the top level and nested. 4294967296 is 2
  // to the 32nd and would become 0 if cut down to 32 bits, so it has to be refused before
  // conversion. 1e39 and -4e38 are ordinary doubles but lie beyond the largest float, about
  // 3.4e38.
  const Case cases[] = {
      {"NewMedia", "cueID", "1e100", "field 'cueID': 1e+100 is not a whole number from -2147483648 to 2147483647"},
      {"NewMedia", "cueID", "-3000000000", "field 'cueID': -3000000000 is not a whole number"},
      {"NewMedia", "cueID", "2.5", "field 'cueID': 2.5 is not a whole number"},
      {"StoryData", "chapterCount", "1e100", "field 'chapterCount': 1e+100 is not a whole number"},
      {"StoryData", "chapterCount", "18446744073709551615", "field 'chapterCount': 18446744073709551615 is not a whole"},
      {"StoryData", "cueID", "4294967296", "field 'cueID': 4294967296 is not a whole number"},
      {"StoryData", "storyColor", "[1e39, 0, 0]", "field 'storyColor': 1e+39 is out of range"},
      {"NewMedia", "challengeData", R"({"duration": 1e39})", "challengeData.field 'duration': 1e+39 is out of range"},
      {"ChapterData", "lowPolyData", R"({"CameraFOV": -1e39})", "lowPolyData.field 'CameraFOV': -1e+39 is out of range"},
      {"ChapterData", "chapterDuration", "-4e38", "field 'chapterDuration': -4e+38 is out of range"},
  };
  const std::map<std::string, std::string> folder = {{"NewMedia", "Stories/Story1/ChapterData/Chapter1/Media/"},
                                                     {"StoryData", "Stories/StoryData/"},
                                                     {"ChapterData", "Stories/Story1/ChapterData/Chapters/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + "." + c.field + " = " + c.json);
    fs::remove_all(root / "Stories");
    // Old lines are removed so that the count at the end belongs to this case alone.
    w.logs.clear();
    const std::string dir = folder.at(c.kind);
    // The good record needs a cue of the right kind: text for a chapter, a number for the others.
    // Otherwise it would be malformed too.
    const nlohmann::json cue = c.kind == std::string("ChapterData") ? nlohmann::json("1") : nlohmann::json(1);
    Write(dir + "good", {{"kind", c.kind}, {"cueID", cue}});
    {
      // The record is put together as text, so the number reaches the parser just as the row
      // spells it.
      std::ofstream(root / (dir + "bad.json")) << R"({"kind": ")" << c.kind << R"(", ")" << c.field << R"(": )" << c.json
                                               << "}";
    }
    std::vector<std::string> names;
    // One side is made a std::string because comparing two char pointers would compare addresses,
    // not text.
    if (c.kind == std::string("NewMedia")) {
      ContentLoaderSystem::LoadMediaAssets(1, 1);
      names = MediaNames();
    } else if (c.kind == std::string("StoryData")) {
      ContentLoaderSystem::LoadStoryAssets();
      names = StoryNames();
    } else {
      ContentLoaderSystem::LoadChapterAssets(1);
      names = ChapterNames();
    }
    EXPECT_EQ(names, std::vector<std::string>{"good"});
    EXPECT_EQ(w.CountLogsStartingWith("[Assets] Skipped malformed asset " + (root / (dir + "bad.json")).string() +
                                      ": " + c.error),
              1);
  }
}

// Unlike the numbers in the test above, these fit their fields: 2147483647 is a valid int and 1e30
// a valid float. The record is therefore kept, and only the value is moved to the nearest limit.
TEST_F(ContentLoaderTest, AValueTheAppCannotMeanIsBroughtIntoItsRangeWithAWarning) {
  Write("Stories/StoryData/many", {{"kind", "StoryData"}, {"cueID", 0}, {"chapterCount", 2147483647}});
  Write("Stories/StoryData/negative", {{"kind", "StoryData"}, {"cueID", 1}, {"chapterCount", -3}});
  Story("draft2", 2);  // the catalogue drops the third and fourth story
  Story("draft3", 3);
  // Cue 4 makes this the fifth story, so it moves up and stays after the two drafts are dropped.
  // Without the drafts it would be third and lost.
  Write("Stories/StoryData/three", {{"kind", "StoryData"}, {"cueID", 4}, {"chapterCount", 3}});
  const std::string chapters = "Stories/Story1/ChapterData/Chapters/";
  // Both fields of this record are out of range, so it gives two warnings, the duration before the
  // camera.
  Write(chapters + "c1", {{"kind", "ChapterData"}, {"cueID", "1"}, {"chapterDuration", 1e30},
                          {"lowPolyData", {{"CameraFOV", -1}}}});
  Write(chapters + "c2", {{"kind", "ChapterData"}, {"cueID", "2"}, {"chapterDuration", -10},
                          {"lowPolyData", {{"CameraFOV", 500}}}});
  Write(chapters + "c3", {{"kind", "ChapterData"}, {"cueID", "3"}, {"chapterDuration", 180},
                          {"lowPolyData", {{"CameraFOV", 35}}}});
  const std::string media = "Stories/Story1/ChapterData/Chapter1/Media/";
  // The duration is passed as JSON so that whole numbers and decimals can both be written.
  auto challenge = [&](const std::string& asset, int cue, nlohmann::json duration) {
    Write(media + asset, {{"kind", "NewMedia"}, {"cueID", cue}, {"type", "Challenge"},
                          {"challengeData", {{"type", "SpeedUp"}, {"duration", duration}}}});
  };
  challenge("endless", 0, 1e30);
  challenge("backwards", 1, -5);
  challenge("none", 2, 0);
  challenge("fine", 3, 50);
  Media(1, 1, "part", 4);  // a part has no challenge length to check

  ContentLoaderSystem::LoadStoryAssets();
  ContentLoaderSystem::LoadChapterAssets(1);
  ContentLoaderSystem::LoadMediaAssets(1, 1);

  // Collected by name, so this comparison doesn't depend on the order of the stories.
  std::map<std::string, int> bars;
  for (const auto& s : ContentLoaderSystem::StoryList()) bars[s.name] = s.chapterCount;
  // The limits are named here but written as figures in the warnings below, so changing a constant
  // makes this test fail until the texts follow.
  EXPECT_EQ(bars, (std::map<std::string, int>{{"many", StoryData::kMaxChapterCount}, {"negative", 0}, {"three", 3}}));
  const auto& ch = ContentLoaderSystem::ChapterList();
  ASSERT_EQ(ch.size(), 3u);
  EXPECT_EQ(ch[0].chapterDuration, ChapterData::kMaxChapterSeconds);
  EXPECT_EQ(ch[0].lowPolyData.CameraFOV, LowPolyData::kMinCameraFOV);
  EXPECT_EQ(ch[1].chapterDuration, 0);
  EXPECT_EQ(ch[1].lowPolyData.CameraFOV, LowPolyData::kMaxCameraFOV);
  EXPECT_EQ(ch[2].chapterDuration, 180);
  EXPECT_EQ(ch[2].lowPolyData.CameraFOV, 35);
  std::vector<float> durations;
  for (const auto& m : ContentLoaderSystem::MediaList()) durations.push_back(m.challengeData.duration);
  // In cue order: 1e30 is lowered to the maximum, -5 is raised to 0, 0 and 50 stay as they are,
  // and the part has the default 0.
  EXPECT_EQ(durations, (std::vector<float>{ChallengeData::kMaxDuration, 0, 0, 50, 0}));

  // One warning per changed field, naming the file and the field.
  auto file = [&](const std::string& asset) { return (root / (asset + ".json")).string(); };
  // The media warnings follow the file names, "backwards" before "endless", although their cues
  // are the other way round: values are checked while the records are read, before the list is
  // sorted. "backwards" gives two lines, one for raising -5 to 0 and one because a challenge of 0
  // s ends at once; "none" gives only the second.
  const std::vector<std::string> expected = {
      "[Assets] Value out of range in asset " + file("Stories/StoryData/many") +
          ": field 'chapterCount': 2147483647 is out of range (0 to 50); 50 is used",
      "[Assets] Value out of range in asset " + file("Stories/StoryData/negative") +
          ": field 'chapterCount': -3 is out of range (0 to 50); 0 is used",
      "[Assets] Value out of range in asset " + file(chapters + "c1") +
          ": field 'chapterDuration': 1e+30 is out of range (0 to 14400); 14400 is used",
      "[Assets] Value out of range in asset " + file(chapters + "c1") +
          ": field 'lowPolyData.CameraFOV': -1 is out of range (1 to 179); 1 is used",
      "[Assets] Value out of range in asset " + file(chapters + "c2") +
          ": field 'chapterDuration': -10 is out of range (0 to 14400); 0 is used",
      "[Assets] Value out of range in asset " + file(chapters + "c2") +
          ": field 'lowPolyData.CameraFOV': 500 is out of range (1 to 179); 179 is used",
      "[Assets] Value out of range in asset " + file(media + "backwards") +
          ": field 'challengeData.duration': -5 is out of range (0 to 3600); 0 is used",
      "[Assets] Value out of range in asset " + file(media + "backwards") +
          ": field 'challengeData.duration': 0 s; the challenge ends as it starts",
      "[Assets] Value out of range in asset " + file(media + "endless") +
          ": field 'challengeData.duration': 1e+30 is out of range (0 to 3600); 3600 is used",
      "[Assets] Value out of range in asset " + file(media + "none") +
          ": field 'challengeData.duration': 0 s; the challenge ends as it starts",
  };
  std::vector<std::string> warnings;
  for (const auto& m : w.logs)
    if (m.level == platform::LogLevel::Warning) warnings.push_back(m.text);
  // The whole list is compared, so an extra warning, for example for the valid "fine", "c3" or
  // "three" or for the part, would fail as well.
  EXPECT_EQ(warnings, expected);
}
