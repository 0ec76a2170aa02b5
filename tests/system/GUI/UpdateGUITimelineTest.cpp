// The playmode time bar: its format, its clock through pause, resume and rewind, the start at
// the chapter's last starting point, the exit time, and a chapter whose length is 0.
#include <gtest/gtest.h>

#include "support/ScreenWorld.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/ContentLoaderSystem/ContentLoaderSystem.h"
#include "system/EventSystem/EventController.h"
#include "system/EventSystem/EventProgress.h"
#include "system/EventSystem/EventSystem.h"
#include "system/GUI/UpdateGUITimeline.h"

namespace qor::test {
namespace {

// Format drops the fraction instead of rounding, so 9.99 stays at 00:09 and 599.5 at 09:59.
// Minutes are not carried into hours: 3671 = 61 × 60 + 11 reads 61:11. A negative time reads as
// zero.
TEST(TimeBarFormat, MinutesAndSecondsWithLeadingZerosAndNeverNegative) {
  struct Case {
    float seconds;
    const char* text;
  };
  for (const Case c : {Case{0, "00:00"}, Case{9.99f, "00:09"}, Case{10, "00:10"}, Case{59.9f, "00:59"}, Case{425, "07:05"},
                       Case{599.5f, "09:59"}, Case{600, "10:00"}, Case{3671, "61:11"}, Case{-3, "00:00"}})
    EXPECT_EQ(UpdateGUITimeline::Format(c.seconds), c.text) << c.seconds;
}

// Brings the screens to chapter select and stops there, so a test can still change the progress or
// the chapter list before Play() starts the bar from them.
struct PlaymodeWorld : ScreenWorld {
  UpdateGUITimeline* bar = nullptr;
  PlaymodeWorld() {
    Settle();
    GUIManager::TransitionMainMenuToChapterSelect();
    Settle();
    bar = UpdateGUITimeline::Instance();
  }
  // When the ASSERT fails it leaves only this helper; the calling test goes on.
  void Play() {
    GUIManager::TransitionChapterSelectToPlaymode();
    ASSERT_TRUE(bar->update);
  }
  std::string Shown() { return Comp<platform::Text>("Playmode_TimeText")->text; }
  std::string Left() { return Comp<platform::Text>("Playmode_RemainingText")->text; }
};

TEST(TimeBar, RunsWhilePlayingStopsForPausesAndGoesBackWithARewind) {
  PlaymodeWorld w;
  ASSERT_TRUE(w.bar);
  w.Play();
  const float length = ContentLoaderSystem::ChapterList()[0].chapterDuration;
  EXPECT_FLOAT_EQ(w.bar->length, length);
  // 7.05 rather than 7 keeps the clock off the moment the text changes: 7.00 to 7.10, the whole
  // tolerance, shows 00:07.
  w.world->RunSeconds(7.05);
  EXPECT_NEAR(w.bar->time, 7.05, 0.05);
  EXPECT_EQ(w.Shown(), "00:07");
  // Built from the bar's own time, so the text matches whatever the frame steps added up to.
  EXPECT_EQ(w.Left(), "-" + UpdateGUITimeline::Format(length - w.bar->time));
  EXPECT_NEAR(w.bar->timeSlider->value, w.bar->time, 1e-4);
  EventSystem::PauseStateEvent().Raise(nullptr, {PauseState::Paused});
  w.world->RunSeconds(3);
  EXPECT_NEAR(w.bar->time, 7.05, 0.05);
  EventSystem::PauseStateEvent().Raise(nullptr, {PauseState::Premature});
  EXPECT_FALSE(w.bar->update);
  EventSystem::PauseStateEvent().Raise(nullptr, {PauseState::Resumed});
  w.world->RunSeconds(1);
  // 7.05 + 1: neither the 3 s of pause nor the Premature state added any time.
  EXPECT_NEAR(w.bar->time, 8.05, 0.05);
  // Back 5 s, then back past the start.
  AudioSystem::RewindCallback().Raise(nullptr, RewindEventArgs{5});
  EXPECT_NEAR(w.bar->time, 3.05, 0.05);
  EXPECT_EQ(w.Shown(), "00:03");
  AudioSystem::RewindCallback().Raise(nullptr, RewindEventArgs{5});
  // 3.05 - 5 would be -1.95; the clock stops at 0 instead.
  EXPECT_FLOAT_EQ(w.bar->time, 0);
  // Forward is a negative rewind.
  AudioSystem::RewindCallback().Raise(nullptr, RewindEventArgs{-12});
  EXPECT_FLOAT_EQ(w.bar->time, 12);
  // Stopped: back to the chapter's start, not running, deaf to later pauses and rewinds.
  EventSystem::PauseStateEvent().Raise(nullptr, {PauseState::Stopped});
  EXPECT_FALSE(w.bar->update);
  EXPECT_FLOAT_EQ(w.bar->time, 0);
  EventSystem::PauseStateEvent().Raise(nullptr, {PauseState::Resumed});
  AudioSystem::RewindCallback().Raise(nullptr, RewindEventArgs{-4});
  EXPECT_FALSE(w.bar->update);
  EXPECT_FLOAT_EQ(w.bar->time, 0);
}

TEST(TimeBar, StartsAtTheLastStartingPointAndEndsFull) {
  PlaymodeWorld w;
  // Has to be set before Play(), which takes the clock's start from it. 95.5 s then shows as 1 ×
  // 60 + 35, the half second dropped.
  EventController::Progress().lastStartingPoint[0][0] = 95.5f;
  w.Play();
  EXPECT_FLOAT_EQ(w.bar->time, 95.5f);
  EXPECT_FLOAT_EQ(UpdateGUITimeline::GetCurrentTime(), 95.5f);
  EXPECT_EQ(w.Shown(), "01:35");
  // The display follows a cue's time without moving the clock.
  w.bar->SetCurrentTime(30);
  EXPECT_EQ(w.Shown(), "00:30");
  EXPECT_FLOAT_EQ(w.bar->time, 95.5f);
  // Puts the clock at the chapter's length, so nothing remains; the minus sign stays in front of
  // the zero.
  UpdateGUITimeline::SetExitTime();
  EXPECT_FLOAT_EQ(w.bar->time, w.bar->length);
  EXPECT_EQ(w.Left(), "-00:00");
  EXPECT_FLOAT_EQ(w.bar->timeSlider->Normalized(), 1);
  EXPECT_FLOAT_EQ(w.Comp<platform::RectTransform>("Playmode_TimeFill")->anchorMax.x, 1);
}

TEST(TimeBar, AChapterOfNoLengthShowsAnEmptyBarAndNoNegativeTime) {
  PlaymodeWorld w;
  auto& chapters = const_cast<std::vector<ChapterData>&>(ContentLoaderSystem::ChapterList());
  // Changes the shared list in place, and before Play(), because the bar takes its length when
  // playmode starts.
  chapters[0].chapterDuration = 0;
  w.Play();
  w.world->RunSeconds(2);
  // A length of 0 leaves no range to divide the time by; slider and fill must both come out at 0,
  // not full and not NaN.
  EXPECT_FLOAT_EQ(w.bar->timeSlider->Normalized(), 0);
  EXPECT_EQ(w.Left(), "-00:00");
  EXPECT_FLOAT_EQ(w.Comp<platform::RectTransform>("Playmode_TimeFill")->anchorMax.x, 0);
}

}  // namespace
}  // namespace qor::test
