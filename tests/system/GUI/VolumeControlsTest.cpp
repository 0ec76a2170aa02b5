// The two volume controls on the screens: the options slider and the playmode row (mute,
// slider, full), each starting at -10 dB with its knob where the value is, driven by touch.
#include <gtest/gtest.h>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioMixer.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Input.h"
#include "support/ScreenWorld.h"
#include "system/GUI/ControlMasterAudio.h"
#include "system/GUI/PlaymodeVolume.h"

namespace qor::test {
namespace {

float MasterDb(platform::World& w) {
  float db = 0;
  EXPECT_TRUE(platform::AudioDevice::For(w).mixer().GetFloat(platform::AudioMixer::kMasterVolume, &db));
  return db;
}

struct VolumeWorld : ScreenWorld {
  VolumeWorld() {
    Settle();
    ConfirmPrompts();
  }
  platform::View& view() { return world->Static<platform::View>(); }
  platform::Rect WindowRectOf(const std::string& name) {
    view().Build();
    return view().WindowRect(Get(name));
  }
  // A finger down on the slider's track at `fraction` of its width, and up there.
  void TouchSliderAt(const std::string& slider, float fraction) {
    const platform::Rect r = WindowRectOf(slider);
    const platform::Vec2 p{r.x + r.w * fraction, r.y + r.h / 2};
    platform::CurrentInput().TouchDown(p);
    world->RunFrames(1);
    platform::CurrentInput().TouchUp(p);
    world->RunFrames(1);
  }
  void TapOn(const std::string& name) {
    const platform::Rect r = WindowRectOf(name);
    const platform::Vec2 p{r.x + r.w / 2, r.y + r.h / 2};
    platform::CurrentInput().TouchDown(p);
    world->RunFrames(1);
    platform::CurrentInput().TouchUp(p);
    world->RunFrames(1);
  }
  // Where the knob's centre sits along the slider, 0 at its left end and 1 at its right.
  float KnobAt(const std::string& prefix) {
    const platform::Rect s = WindowRectOf(prefix + "Slider"), k = WindowRectOf(prefix + "Knob");
    return (k.x + k.w / 2 - s.x) / s.w;
  }
};

TEST(VolumeControlsTest, TheOptionsSliderStartsAtMinusTenAndFollowsTheFinger) {
  VolumeWorld w;
  EXPECT_EQ(MasterDb(*w.world), -10.0f);
  GUIManager::TransitionToOptionsMenu();
  w.Settle();
  auto* control = w.Comp<ControlMasterAudio>("OptionsMenu_VolumeSlider");
  ASSERT_TRUE(control);
  EXPECT_EQ(control->sliderValue, -10.0f);
  EXPECT_NEAR(w.KnobAt("OptionsMenu_Volume"), 0.5f, 0.01f) << "-10 dB is the middle of -30 to 10";
  struct Case {
    float fraction, db;
  };
  for (const Case& c : {Case{0.75f, 0}, Case{0.999f, 9.96f}, Case{0.25f, -20}, Case{0, -80}}) {
    w.TouchSliderAt("OptionsMenu_VolumeSlider", c.fraction);
    EXPECT_NEAR(MasterDb(*w.world), c.db, 0.02f) << c.fraction;
    EXPECT_NEAR(w.KnobAt("OptionsMenu_Volume"), c.fraction, 0.01f) << c.fraction;  // -30 shows at the left end
  }
  // Off the options screen the slider takes no touch.
  GUIManager::TransitionFromOptionsMenu();
  w.Settle(2.5);
  w.TouchSliderAt("OptionsMenu_VolumeSlider", 0.9f);
  EXPECT_EQ(MasterDb(*w.world), -80.0f);
}

TEST(VolumeControlsTest, ThePlaymodeRowMutesGoesFullAndSlides) {
  VolumeWorld w;
  GUIManager::TransitionMainMenuToChapterSelect();
  w.Settle();
  w.ConfirmPrompts();
  GUIManager::TransitionChapterSelectToPlaymode();
  w.Settle();
  auto* control = w.Comp<PlaymodeVolume>("Playmode_VolumeSlider");
  ASSERT_TRUE(control);
  EXPECT_EQ(MasterDb(*w.world), -10.0f);
  EXPECT_NEAR(w.KnobAt("Playmode_Volume"), 0.5f, 0.01f);
  EXPECT_EQ(w.State("Playmode_VolumeSlider"), "Shown");
  w.TapOn("Playmode_VolumeDownButton");
  EXPECT_EQ(MasterDb(*w.world), -80.0f);
  EXPECT_EQ(control->sliderValue, -30.0f);
  EXPECT_NEAR(w.KnobAt("Playmode_Volume"), 0, 0.01f);
  w.TapOn("Playmode_VolumeFullButton");
  EXPECT_EQ(MasterDb(*w.world), 10.0f);
  EXPECT_NEAR(w.KnobAt("Playmode_Volume"), 1, 0.01f);
  // One step above the bottom is quiet but not mute.
  w.TouchSliderAt("Playmode_VolumeSlider", 1.0f / 40);
  EXPECT_NEAR(MasterDb(*w.world), -29.0f, 0.05f);
  w.TouchSliderAt("Playmode_VolumeSlider", 0);
  EXPECT_EQ(MasterDb(*w.world), -80.0f);
}

}  // namespace
}  // namespace qor::test
