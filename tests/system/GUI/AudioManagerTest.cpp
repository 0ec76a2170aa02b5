// The clip library (interface sounds from the holder or the folder, the story clip cache)
// and the two master-volume controls.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/AudioTestClips.h"
#include "platform/assets/AssetStore.h"
#include "platform/audio/AudioDevice.h"
#include "support/TestWorld.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/GUI/AudioManager.h"
#include "system/GUI/ControlMasterAudio.h"
#include "system/GUI/PlaymodeVolume.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

// Gives each test its own content folder. Interface clips and the holder must be written before
// Create(), because the library loads them while the component is being added; the tests read the
// maps straight afterwards without running a frame.
class AudioManagerTest : public ::testing::Test {
 protected:
  AudioManagerTest() : root(w.dataDir / "content") { fs::create_directories(root / "AudioFiles"); }
  // Takes the path without its extension, as the library does, and adds .wav for the file. A
  // failed ASSERT here leaves only this helper, and the calling test goes on.
  void Clip(const std::string& path) {
    fs::create_directories((root / path).parent_path());
    ASSERT_TRUE(test::WriteToneFile(root / (path + ".wav"), 8000, 1, 0.1, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  }
  // Writes the clip list as JSON by hand, with a comma before every entry but the first. Paths go
  // in unescaped, so they must hold no quotes or backslashes. The stream closes on return, so the
  // file is complete before Create() reads it.
  void Holder(const std::vector<std::string>& clips) {
    std::ofstream f(root / "AudioFiles" / "GUISoundHolder.json");
    f << R"({"kind": "GUISoundHolder", "AudioClips": [)";
    for (std::size_t i = 0; i < clips.size(); ++i) f << (i ? ", " : "") << '"' << clips[i] << '"';
    f << "]}";
  }
  AudioManager& Create() {
    // The asset store has to exist before the component is added, since loading starts there.
    w->services().Emplace<platform::AssetStore>(std::vector<fs::path>{root});
    return w->scene().CreateObject("AudioManager").AddComponent<AudioManager>();
  }
  int Warnings(const std::string& prefix) const {
    int n = 0;
    // rfind with start position 0 can match only at the beginning of the text, which makes it a
    // prefix test.
    for (auto& m : w.logs)
      if (m.level == platform::LogLevel::Warning && m.text.rfind(prefix, 0) == 0) ++n;
    return n;
  }
  // Must stay declared before root, whose initializer reads w.dataDir.
  test::TestWorld w;
  fs::path root;
};

// The escaped bytes are the UTF-8 form of the dash in the logged message, spelled out so that the
// match does not depend on the source file's encoding.
const std::string kFallback =
    "AudioManager: GUISoundHolder clips missing \xE2\x80\x94 loading directly from Resources/AudioFiles/";

TEST_F(AudioManagerTest, HolderWithTheTwelveClipsFillsTheMap) {
  std::vector<std::string> paths;
  for (AudioClipTypes t : kAllAudioClipTypes) {
    // Files are named after the enum values, so the folder fallback and the holder lead to the
    // same clips.
    paths.push_back(std::string("AudioFiles/") + AudioClipTypeName(t));
    Clip(paths.back());
  }
  Holder(paths);
  auto& library = Create();
  EXPECT_EQ(AudioManager::Maps().appAudioClipMap.size(), 12u);
  EXPECT_TRUE(w.Logged("AudioManager: Loaded 12 GUI audio clips."));
  EXPECT_FALSE(w.Logged(kFallback));
  for (AudioClipTypes t : kAllAudioClipTypes) {
    auto clip = library.GetAppAudioClip(t);
    ASSERT_NE(clip, nullptr) << AudioClipTypeName(t);
    EXPECT_EQ(clip->name(), AudioClipTypeName(t));
  }
}

TEST_F(AudioManagerTest, HolderWithOnlyMissingClipsFallsBackToTheFolder) {
  // The holder itself is readable here; what triggers the fallback is that none of its clips can
  // be loaded.
  Holder({"AudioFiles/Gone1", "AudioFiles/Gone2"});
  Clip("AudioFiles/Click");
  Clip("AudioFiles/PlayPause");
  auto& library = Create();
  EXPECT_TRUE(w.Logged(kFallback));
  // Twelve names are tried in the folder and two files exist, which leaves 10 warnings and 2
  // loaded clips.
  EXPECT_EQ(Warnings("AudioManager: Could not load: AudioFiles/"), 10);
  EXPECT_TRUE(w.Logged("AudioManager: Could not load: AudioFiles/AutoPause"));
  EXPECT_FALSE(w.Logged("AudioManager: Could not load: AudioFiles/Click"));
  EXPECT_TRUE(w.Logged("AudioManager: Loaded 2 GUI audio clips."));
  EXPECT_NE(library.GetAppAudioClip(AudioClipTypes::Click), nullptr);
  EXPECT_EQ(library.GetAppAudioClip(AudioClipTypes::AutoResume), nullptr);
}

TEST_F(AudioManagerTest, MissingHolderFallsBackToo) {
  Clip("AudioFiles/AutoPause");
  Create();
  EXPECT_TRUE(w.Logged(kFallback));
  // One file of the twelve exists, hence 11 warnings.
  EXPECT_EQ(Warnings("AudioManager: Could not load: AudioFiles/"), 11);
  EXPECT_TRUE(w.Logged("AudioManager: Loaded 1 GUI audio clips."));
}

TEST_F(AudioManagerTest, StoryClipsAreCachedByKeyAlsoWhenMissing) {
  Clip("Stories/1/Theme");
  auto& library = Create();
  auto theme = library.GetStoryAudioClip("Story0_Theme", "Stories/1/Theme");
  ASSERT_NE(theme, nullptr);
  // The key decides: a second request under it returns the first clip, whatever the path.
  EXPECT_EQ(library.GetStoryAudioClip("Story0_Theme", "Stories/2/Theme"), theme);

  EXPECT_EQ(library.GetStoryAudioClip("Story1_ThemeClick", "Stories/2/Click"), nullptr);
  Clip("Stories/2/Click");  // appears later: the missing result is kept for the run
  EXPECT_EQ(library.GetStoryAudioClip("Story1_ThemeClick", "Stories/2/Click"), nullptr);
  // The key is present with a null clip; that entry is what stops the second request from looking
  // at the disk again.
  EXPECT_TRUE(AudioManager::Maps().storiesAudioClipMap.contains("Story1_ThemeClick"));
}

TEST_F(AudioManagerTest, AudioSystemPlaysInterfaceAndThemeClipsFromTheLibrary) {
  Clip("AudioFiles/Click");
  Clip("Stories/1/Theme");
  // The store is placed directly instead of through Create(), because the audio system brings its
  // own clip library.
  w->services().Emplace<platform::AssetStore>(std::vector<fs::path>{root});
  auto& audio = AudioSystem::CreateInScene(*w);
  w->RunFrames(1, 32);
  auto click = AudioSystem::LoadActionAudio(AudioClipTypes::Click);
  ASSERT_NE(click, nullptr);
  EXPECT_EQ(AudioSystem::LoadActionAudio(AudioClipTypes::AutoPause), nullptr);

  AudioSystem::PlayGUIAudio(TrackType::GUIThemeStory, "Story0_Theme", "Stories/1/Theme", true, AudioFade::None, false);
  EXPECT_TRUE(audio.guiThemeStoryTrack->isPlaying());
  EXPECT_TRUE(audio.guiThemeStoryTrack->loop);
  // The story cache accepts any asset path, so a theme click can reuse an interface sound under a
  // story key.
  AudioSystem::PlayGUIAudio(TrackType::GUI, "Story0_ThemeClick", "AudioFiles/Click", false, AudioFade::None, true);
  EXPECT_TRUE(audio.guiTrackSources[0]->isPlaying());
  // Other tracks have no source here; a missing clip plays nothing.
  AudioSystem::PlayGUIAudio(TrackType::Music, "Story0_Theme", "Stories/1/Theme", false, AudioFade::None, false);
  AudioSystem::PlayGUIAudio(TrackType::GUIThemeChapter, "none", "Stories/9/Theme", false, AudioFade::None, false);
  for (auto* s : audio.musicTrackSources) EXPECT_FALSE(s->isPlaying());
  EXPECT_FALSE(audio.guiThemeChapterTrack->isPlaying());
}

// ---- volume controls ------------------------------------------------------------------------

float MasterDb(platform::World& world) {
  float db = 0;
  EXPECT_TRUE(platform::AudioDevice::For(world).mixer().GetFloat("MasterVolume", &db));
  return db;
}

// The slider runs from -30 to 10 and passes its value on as decibels, except that the bottom
// position sends -80. Input is clamped first: -45 becomes -30 and so mutes, and 25 becomes 10.
TEST(VolumeControlTest, PlaymodeSliderMapsToDecibelsAndMutesAtTheBottom) {
  test::TestWorld w;
  auto& control = w->scene().CreateObject("PlaymodeVolume").AddComponent<PlaymodeVolume>();
  w->RunFrames(1);
  EXPECT_EQ(MasterDb(*w), -10.0f);
  EXPECT_EQ(control.sliderValue, -10.0f);
  struct Case {
    float moved, slider, master;
  };
  for (const Case& c : {Case{-29, -29, -29}, Case{-30, -30, -80}, Case{0, 0, 0}, Case{10, 10, 10},
                        Case{-45, -30, -80}, Case{25, 10, 10}}) {
    control.OnSliderChanged(c.moved);
    EXPECT_EQ(MasterDb(*w), c.master) << c.moved;
    EXPECT_EQ(control.sliderValue, c.slider) << c.moved;
  }
  control.VolumeDown();
  EXPECT_EQ(MasterDb(*w), -80.0f);
  EXPECT_EQ(control.sliderValue, -30.0f);
  control.FullVolume();
  EXPECT_EQ(MasterDb(*w), 10.0f);
  EXPECT_EQ(control.sliderValue, 10.0f);
}

// Expects the same mapping from the options control, which also exposes its limits: -29 is passed
// on unchanged, while -30, the minimum, becomes -80.
TEST(VolumeControlTest, OptionsSliderMapsToDecibelsAndMutesAtItsMinimum) {
  test::TestWorld w;
  auto& control = w->scene().CreateObject("Options").AddComponent<ControlMasterAudio>();
  w->RunFrames(1);
  EXPECT_EQ(MasterDb(*w), -10.0f);
  EXPECT_EQ(control.sliderMinValue, -30.0f);
  EXPECT_EQ(control.sliderMaxValue, 10.0f);
  control.SetSliderValue(-29);
  EXPECT_EQ(MasterDb(*w), -29.0f);
  control.SetSliderValue(-30);
  EXPECT_EQ(MasterDb(*w), -80.0f);
  control.FullAudio();
  EXPECT_EQ(MasterDb(*w), 10.0f);
  EXPECT_EQ(control.sliderValue, 10.0f);
  control.MuteAudio();
  EXPECT_EQ(MasterDb(*w), -80.0f);
  EXPECT_EQ(control.sliderValue, -30.0f);
}

TEST(VolumeControlTest, MutedMasterSilencesTheMix) {
  test::TestWorld w;
  // Placed before the control and the source are created, so that both work with this device and
  // its capturing sink.
  auto& device = w->services().Emplace<platform::AudioDevice>(std::make_unique<test::CaptureSink>());
  auto& control = w->scene().CreateObject("PlaymodeVolume").AddComponent<PlaymodeVolume>();
  auto& s = w->scene().CreateObject("S").AddComponent<platform::AudioSource>();
  s.SetClip(test::LevelClip("x", 1, 48000, 1, 0.5f));
  s.Play();
  w->RunFrames(1);
  // Room for 64 frames of two interleaved channels; Mix counts frames, not samples.
  std::vector<float> out(64 * 2);
  device.Mix(out.data(), 64);
  // The control's starting level of -10 dB is an amplitude factor of about 0.316, so the constant
  // 0.5 signal should arrive at about 0.158.
  EXPECT_NEAR(out[0], 0.5f * platform::AudioMixer::DecibelsToGain(-10), 1e-5);
  control.VolumeDown();
  // Both blocks go into the same buffer and only the second is checked, so the first may still
  // carry the change of level.
  device.Mix(out.data(), 64);
  device.Mix(out.data(), 64);
  // Exact zero is stricter than -80 dB taken literally, which would leave about 0.00005 of the 0.5
  // signal.
  for (float v : out) EXPECT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace qor
