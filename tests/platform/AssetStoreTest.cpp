/*
 * Exercises asset lookup over two root folders: small JSON and audio files are written to temp
 * folders, then read back through the store as typed records or shared clips. The store searches
 * the first root before the second, so a test decides the outcome by where it puts a file. The
 * world object gathers log lines, which lets the tests tell a quiet miss from a malformed file
 * that must be reported. Files are written before the store is asked for them, and the folders are
 * removed when the test ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sndfile.h>

#include "platform/AudioTestClips.h"
#include "platform/assets/AssetStore.h"
#include "support/TestWorld.h"

using namespace qor::platform;
namespace fs = std::filesystem;

namespace {

struct Note {
  // Compared with the "kind" value in the JSON; a record of another kind is passed over without a
  // log line.
  static constexpr std::string_view AssetKind = "Note";
  // Not read from the JSON: the store fills it with the file's name without its extension.
  std::string name;
  std::string text;
  int level = 0;
};
// Both keys may be absent and then keep their defaults. A value of the wrong type makes get throw,
// which the store turns into a skipped record and a warning.
void from_json(const nlohmann::json& j, Note& n) {
  if (j.contains("text")) n.text = j.at("text").get<std::string>();
  if (j.contains("level")) n.level = j.at("level").get<int>();
}

void WriteFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Writes 16-bit mono with a constant level. At the default 8000 Hz, 4000 frames last 0.5 s.
void WriteWav(const fs::path& p, int frames, int rate = 8000) {
  fs::create_directories(p.parent_path());
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<short> samples(frames, 1000);
  sf_write_short(f, samples.data(), frames);
  sf_close(f);
}

class AssetStoreTest : public ::testing::Test {
 protected:
  qor::test::TestWorld w;
  fs::path a = qor::test::MakeTempFolder("assets-a");
  fs::path b = qor::test::MakeTempFolder("assets-b");
  // Declared after a and b because members are initialised in that order and the store takes both
  // paths. The order in the list is the search order.
  AssetStore store{{a, b}};

  ~AssetStoreTest() override {
    fs::remove_all(a);
    fs::remove_all(b);
  }
  // Joins name and text so that one comparison shows the order, the name and which root the record
  // came from.
  std::vector<std::string> NotesIn(std::string_view folder) {
    std::vector<std::string> out;
    for (auto& n : store.LoadAll<Note>(folder)) out.push_back(n.name + "=" + n.text);
    return out;
  }
};

}  // namespace

TEST_F(AssetStoreTest, ListsAFoldersRecordsOfOneKindByAssetNameAcrossRoots) {
  WriteFile(a / "Notes/b2.json", R"({"kind":"Note","text":"a-b2"})");
  WriteFile(a / "Notes/B1.json", R"({"kind":"Note","text":"a-B1"})");
  WriteFile(a / "Notes/a10.json", R"({"kind":"Note","text":"a-a10"})");
  WriteFile(a / "Notes/other.json", R"({"kind":"Other","text":"x"})");
  WriteFile(a / "Notes/readme.txt", "not a record");
  WriteFile(a / "Notes/Sub/deep.json", R"({"kind":"Note","text":"deep"})");
  // The second root adds names and never replaces the first root's.
  WriteFile(b / "Notes/a2.json", R"({"kind":"Note","text":"b-a2"})");
  WriteFile(b / "Notes/b2.json", R"({"kind":"Note","text":"b-b2"})");

  // The order is by character code, not by number or without case: "B1" precedes the lower-case
  // names, and "a10" precedes "a2" because '1' sorts before '2'. The other kind, the text file and
  // the subfolder's record are left out.
  EXPECT_EQ(NotesIn("Notes"), (std::vector<std::string>{"B1=a-B1", "a10=a-a10", "a2=b-a2", "b2=a-b2"}));
  EXPECT_EQ(NotesIn("Notes/Sub"), (std::vector<std::string>{"deep=deep"}));
  EXPECT_TRUE(NotesIn("Missing/Folder").empty());
  EXPECT_TRUE(w.logs.empty());
}

TEST_F(AssetStoreTest, MalformedRecordsAreSkippedWithTheFileAndTheError) {
  struct Case {
    const char* file;
    const char* text;
    const char* error;  // part of the log line
  };
  const Case cases[] = {
      {"bad_json", R"({"kind":"Note", "text": )", "parse error"},
      {"no_kind", R"({"text":"x"})", "\"kind\""},
      {"not_object", R"(["Note"])", "not a JSON object"},
      {"wrong_type", R"({"kind":"Note","level":"high"})", "type must be number"},
  };
  // A good record sits among the bad ones, so the test also shows that one bad file does not end
  // the listing.
  WriteFile(a / "Notes/good.json", R"({"kind":"Note","text":"fine","level":2})");
  for (auto& c : cases) WriteFile(a / "Notes" / (std::string(c.file) + ".json"), c.text);

  auto notes = store.LoadAll<Note>("Notes");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].name, "good");
  EXPECT_EQ(notes[0].level, 2);
  for (auto& c : cases) {
    // The warning must begin with the prefix and the full path, and hold the parser's reason
    // somewhere after it.
    const std::string file = (a / "Notes" / (std::string(c.file) + ".json")).string();
    bool found = false;
    for (auto& m : w.logs)
      found = found || (m.level == LogLevel::Warning && m.text.find("[Assets] Skipped malformed asset " + file) == 0 &&
                        m.text.find(c.error) != std::string::npos);
    EXPECT_TRUE(found) << c.file;
  }
  // One asset by path: the malformed one is none, and says why.
  w.logs.clear();
  EXPECT_FALSE(store.Load<Note>("Notes/wrong_type"));
  EXPECT_EQ(w.CountLogsStartingWith("[Assets] Skipped malformed asset"), 1);
}

TEST_F(AssetStoreTest, LoadsOneRecordByPathWhenItExistsAndIsOfTheKind) {
  WriteFile(b / "Lib/Holder.json", R"({"kind":"Note","text":"from b"})");
  WriteFile(a / "Lib/Other.json", R"({"kind":"Other"})");
  // The first root has a Lib folder too, but no Holder in it, so the search has to go on to the
  // second root.
  auto n = store.Load<Note>("Lib/Holder");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->name, "Holder");
  EXPECT_EQ(n->text, "from b");
  EXPECT_FALSE(store.Load<Note>("Lib/Missing"));
  EXPECT_FALSE(store.Load<Note>("Lib/Other"));
  // A missing file and a record of another kind are ordinary misses, unlike a malformed one, and
  // leave the log empty.
  EXPECT_TRUE(w.logs.empty());
}

TEST_F(AssetStoreTest, PathsOutsideTheRootsAreRefused) {
  // These files really exist one level above the inner root. Without the path check "../secret"
  // and "../clip" would load, so the empty results below come from the refusal and not from a
  // missing file.
  WriteFile(a / "secret.json", R"({"kind":"Note","text":"outside"})");
  WriteWav(a / "clip.wav", 100);
  AssetStore inner{{a / "inner"}};
  fs::create_directories(a / "inner");
  // Refused are climbing out directly or after a step down, absolute paths, a leading dot,
  // backslashes and the empty path. "./x" is refused even though it stays inside the root.
  for (const char* p : {"../secret", "/etc/passwd", "x/../../secret", "./x", "a\\b", ""})
    EXPECT_FALSE(AssetStore::IsSafePath(p)) << p;
  EXPECT_TRUE(AssetStore::IsSafePath("Stories/Story1/ChapterData/Chapters"));
  EXPECT_FALSE(inner.Load<Note>("../secret"));
  EXPECT_TRUE(inner.LoadAll<Note>("..").empty());
  EXPECT_EQ(inner.LoadAudioClip("../clip"), nullptr);
}

TEST_F(AssetStoreTest, FindsClipsWithoutExtensionAndSharesThemUntilReleased) {
  WriteWav(b / "Audio/Voice.wav", 4000);
  WriteWav(a / "Audio/Music.wav", 800);
  EXPECT_EQ(store.FindAudioFile("Audio/Voice"), b / "Audio/Voice.wav");
  EXPECT_TRUE(store.FindAudioFile("Audio/None").empty());
  EXPECT_EQ(store.LoadAudioClip("Audio/None"), nullptr);
  EXPECT_EQ(store.LoadAudioClip(""), nullptr);

  auto voice = store.LoadAudioClip("Audio/Voice");
  ASSERT_NE(voice, nullptr);
  EXPECT_NEAR(voice->length(), 0.5, 1e-9);
  EXPECT_EQ(store.LoadAudioClip("Audio/Voice"), voice);  // shared while loaded
  // The returned shared pointer dies at the end of this statement, which leaves the store as the
  // clip's owner. That is why two clips still count as loaded and the next release frees exactly
  // one.
  std::weak_ptr<AudioClip> music = store.LoadAudioClip("Audio/Music");
  EXPECT_EQ(store.loadedClipCount(), 2u);

  // Only the clip nothing else holds is freed.
  EXPECT_EQ(store.ReleaseUnreferenced(), 1);
  EXPECT_TRUE(music.expired());
  EXPECT_EQ(store.LoadAudioClip("Audio/Voice"), voice);
  std::weak_ptr<AudioClip> v = voice;
  // With the test's own reference gone the voice clip is free to go as well.
  voice.reset();
  EXPECT_EQ(store.ReleaseUnreferenced(), 1);
  EXPECT_TRUE(v.expired());
  EXPECT_EQ(store.loadedClipCount(), 0u);
}

TEST_F(AssetStoreTest, AnUnreadableClipIsNoneAndLogged) {
  // The file has the RIFF and WAVE tags but no valid chunks, so it is found by name and fails on
  // opening.
  WriteFile(a / "Audio/Broken.wav", "RIFF????WAVEnot really");
  EXPECT_EQ(store.LoadAudioClip("Audio/Broken"), nullptr);
  ASSERT_EQ(w.CountLogsStartingWith("[Assets] Skipped unreadable audio asset " + (a / "Audio/Broken.wav").string()), 1);
}

TEST_F(AssetStoreTest, AClipWhoseHeaderClaimsTooMuchIsNoneAndLogged) {
  fs::create_directories(a / "Audio");
  // The content is FLAC under a .wav name, which works because libsndfile goes by the content.
  // 2^30 is the 1073741824 frames named in the log line; a header alone can claim them without the
  // data existing.
  ASSERT_TRUE(qor::test::WriteFlacHeaderOnly(a / "Audio/Huge.wav", 22050, 1, std::uint64_t{1} << 30));
  EXPECT_EQ(store.LoadAudioClip("Audio/Huge"), nullptr);
  EXPECT_EQ(store.loadedClipCount(), 0u);
  EXPECT_EQ(w.CountLogsStartingWith("[Assets] Skipped unreadable audio asset " + (a / "Audio/Huge.wav").string() +
                                    ": its header claims 1073741824 frames"),
            1);
}
