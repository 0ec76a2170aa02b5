/*
 * Drives AutopauseSystem with a simulated accelerometer and checks when it pauses and resumes the
 * story. The system averages the movement energy over one second, pauses at a mean of 0.25 or less
 * and resumes at 0.8 or more, with at least 0.6 s between decisions. Its paused flag drops as soon
 * as movement is found, but the Resumed event follows 1.2 s later, and a new pause in that gap
 * cancels it. Tests therefore check the flag and the recorded events separately. Time passes only
 * when a test runs the world.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "system/EventSystem/ChapterFixture.h"
#include "system/Misc/AutopauseSystem.h"
#include "system/Misc/EditorSpeedObject.h"
#include "system/Misc/MediaPlayerObj.h"

using namespace qor;

namespace {

// An acceleration whose energy |x² + y² + z² − 1| is about `energy`.
platform::Vector3 WithEnergy(float energy) { return {0, 0, std::sqrt(1.0f + energy)}; }

// One whose energy, as the system computes it, is exactly `energy` (below 1).
platform::Vector3 ExactEnergy(float energy) {
  // With y and z at 0, x² = 1 - energy gives the wanted energy, but float rounding can miss it
  // slightly. The loops lower x one float at a time and let a tiny y² make up the difference until
  // EnergyOf returns the exact value.
  float x = std::sqrt(1.0f - energy);
  for (int i = 0; i < 400; ++i, x = std::nextafter(x, 0.0f))
    for (float y = 1e-5f; y < 1e-3f; y = std::nextafter(y, 1.0f) * 1.0001f)
      if (AutopauseSystem::EnergyOf({x, y, 0}) == energy) return {x, y, 0};
  // Fails the test instead of letting a near miss pass for a limit value.
  ADD_FAILURE() << "no vector with energy " << energy;
  return {};
}

// The subscription is declared after states, so it is destroyed first and its callback cannot
// write to a vector that is gone. Events are stamped with the world's clock, which lets tests
// measure delays in simulated seconds.
class AutopauseTest : public ::testing::Test {
 protected:
  test::ChapterFixture f;
  platform::Accelerometer& acc = f.w->Service<platform::Accelerometer>();
  std::vector<std::pair<PauseState, double>> states;
  platform::Subscription sub = EventSystem::PauseStateEvent().Subscribe(
      [this](const void*, const EventSignalStateEventArgs& e) { states.push_back({e.PauseState, f.w->clock().time}); });

  AutopauseSystem& Create() {
    auto& a = f.w->scene().CreateObject("AutopauseSystem").AddComponent<AutopauseSystem>();
    f.w->RunFrames(1);
    return a;
  }
  // The energy stays in force after the call, until a test sets another.
  void Hold(float energy, double seconds) {
    acc.SetCurrent(WithEnergy(energy));
    f.w->RunSeconds(seconds);
  }
  int Count(PauseState s) const {
    int n = 0;
    for (auto& [st, t] : states) n += st == s;
    return n;
  }
};

TEST_F(AutopauseTest, AStillPhonePausesOnceAfterAboutASecond) {
  auto& a = Create();
  Hold(1.0f, 2);  // moving: a full window, no pause
  AutopauseSystem::SetEnabled(true, 0);
  f.w->RunFrames(1);
  ASSERT_TRUE(a.enabled);
  const double still = f.w->clock().time;
  // The window starts full of energy 1.0. After 0.75 s of stillness a quarter of it is still 1.0,
  // so the mean is 0.25 and the pause comes then, not after a full second.
  Hold(0.0f, 3);
  EXPECT_TRUE(AutopauseSystem::IsPaused());
  ASSERT_EQ(Count(PauseState::Paused), 1);
  EXPECT_NEAR(states[0].second - still, 0.75, 0.1) << "once the one-second mean falls to 0.25";
  EXPECT_EQ(f.w.CountLogsStartingWith("AutopauseSystem Pause"), 1);
  EXPECT_GE(f.w.CountLogsStartingWith("[Autopause] energi1.0s="), 2);
  EXPECT_TRUE(f.w.Logged("[Autopause] energi1.0s=0.000 energi1.0s=0.000 (PAUSET)"));
}

TEST_F(AutopauseTest, MovingAgainResumesTheStory1Point2SecondsAfterTheSound) {
  auto& a = Create();
  AutopauseSystem::SetEnabled(true, 0);
  Hold(0.0f, 2);
  ASSERT_TRUE(a.paused);
  // 0.9 is just above the limit, so the mean needs about 0.8 / 0.9 = 0.89 s to reach 0.8, well
  // within the 3 s allowed.
  acc.SetCurrent(WithEnergy(0.9f));
  ASSERT_TRUE(f.w->RunUntil([&] { return !a.paused; }, 3));
  const double resumedAt = f.w->clock().time;
  EXPECT_FALSE(AutopauseSystem::IsPaused()) << "the flag drops at once";
  EXPECT_EQ(Count(PauseState::Resumed), 0) << "the story waits for the voice lead";
  EXPECT_TRUE(f.w.Logged("AutopauseSystem Resume"));
  // Long enough to pass the 1.2 s lead that the event waits for.
  f.w->RunSeconds(1.5);
  ASSERT_EQ(Count(PauseState::Resumed), 1);
  EXPECT_NEAR(states.back().second - resumedAt, 1.2, 0.05);
}

TEST_F(AutopauseTest, StillnessBeforeTheStoryResumedCancelsTheResume) {
  auto& a = Create();
  AutopauseSystem::SetEnabled(true, 0);
  Hold(0.0f, 2);
  // Energy 3 lifts the mean to 0.8 after about 0.27 s. Those few samples have nearly left the
  // window about 0.9 s after stillness returns, so the second pause falls inside the 1.2 s lead.
  acc.SetCurrent(WithEnergy(3.0f));
  ASSERT_TRUE(f.w->RunUntil([&] { return !a.paused; }, 3));
  // Still again at once: after the 0.6-s refractory time the mean is low enough again.
  Hold(0.0f, 3);
  EXPECT_TRUE(a.paused);
  EXPECT_TRUE(f.w.Logged("AutopauseSystem: paused again before the story had resumed -- resume cancelled"));
  EXPECT_EQ(Count(PauseState::Resumed), 0) << "the story never resumed in between";
  // The second pause raises its own event although no Resumed came between the two.
  EXPECT_EQ(Count(PauseState::Paused), 2);
}

TEST_F(AutopauseTest, APauseByHandDuringTheVoiceLeadKeepsTheStoryPaused) {
  auto& a = Create();
  AutopauseSystem::SetEnabled(true, 0);
  Hold(0.0f, 2);
  acc.SetCurrent(WithEnergy(3.0f));
  ASSERT_TRUE(f.w->RunUntil([&] { return !a.paused; }, 3));
  // 0.5 s is inside the 1.2 s lead, so the resume is still pending when the manual pause arrives.
  f.w->RunSeconds(0.5);
  EventSystem::PauseGameplay(true);  // the pause button, focus loss or the chapter end
  f.w->RunSeconds(3);
  EXPECT_EQ(Count(PauseState::Resumed), 0) << "the pending resume must not undo the pause by hand";
  EXPECT_TRUE(f.w.Logged("AutopauseSystem: paused by hand before the story had resumed -- resume cancelled"));
  EventSystem::ResumeGameplay(true);
  // Exactly one: the cancelled resume must not add a second.
  EXPECT_EQ(Count(PauseState::Resumed), 1);
}

TEST_F(AutopauseTest, TheStoryContinuesWhereItPausedWithoutRewinding) {
  f.Media("P0", 0, "Part", {{"narrativeTrackPath", f.Narration("n0", 120)}});
  f.Controller();
  int rewinds = 0;
  auto rewindSub = AudioSystem::RewindCallback().Subscribe([&](const void*, const RewindEventArgs&) { ++rewinds; });
  // Movement is set before the start, so the system does not pause the moment it is armed.
  acc.SetCurrent(WithEnergy(1.0f));
  EventSystem::StartGameplay();  // armed after 15 s
  f.w->RunSeconds(16);
  auto* player = f.w->scene().FindObjectOfType<MediaPlayerObj>();
  auto* narration = AudioSystem::Instance()->MainNarration();
  ASSERT_NE(player, nullptr);
  ASSERT_NE(narration, nullptr);
  acc.SetCurrent(WithEnergy(0.0f));
  ASSERT_TRUE(f.w->RunUntil([] { return AutopauseSystem::IsPaused(); }, 3));
  const float timerAtPause = player->timer;
  const float narrationAtPause = narration->time();
  acc.SetCurrent(WithEnergy(1.0f));
  // Waits for the event, not the flag, so the voice lead is part of the stopped time. Had the
  // timers run through it, they would be more than a second ahead.
  ASSERT_TRUE(f.w->RunUntil([&] { return Count(PauseState::Resumed) == 1; }, 5));
  EXPECT_EQ(rewinds, 0);
  EXPECT_NEAR(player->timer, timerAtPause, 0.05f) << "the part goes on from where it stopped";
  EXPECT_NEAR(narration->time(), narrationAtPause, 0.05f);
}

TEST_F(AutopauseTest, NoDecisionDuringTheRefractoryTime) {
  auto& a = Create();
  AutopauseSystem::SetEnabled(true, 0);
  acc.SetCurrent(WithEnergy(0.0f));
  ASSERT_TRUE(f.w->RunUntil([&] { return a.paused; }, 3));
  const double pausedAt = f.w->clock().time;
  // At energy 10 the mean would reach 0.8 after about 0.08 s, so only the 0.6 s wait can hold the
  // resume back.
  acc.SetCurrent(WithEnergy(10.0f));  // the mean passes 0.8 within a few frames
  ASSERT_TRUE(f.w->RunUntil([&] { return !a.paused; }, 3));
  EXPECT_GE(f.w->clock().time - pausedAt, 0.6 - 1e-6);
  EXPECT_LT(f.w->clock().time - pausedAt, 0.7);
}

TEST_F(AutopauseTest, ThresholdsIncludeTheirLimits) {
  struct Case {
    platform::Vector3 still, moving;
    bool pauses, resumes;
    const char* what;
  };
  const Case cases[] = {
      {ExactEnergy(0.25f), ExactEnergy(0.8f), true, true, "exactly 0.25, exactly 0.8"},
      {WithEnergy(0.26f), WithEnergy(0.8f), false, false, "0.26"},
      {WithEnergy(0.0f), WithEnergy(0.79f), true, false, "0, then 0.79"},
  };
  for (const auto& k : cases) {
    // A new world for each case, so no samples or flags carry over.
    test::ChapterFixture g;
    auto& a = g.w->scene().CreateObject("AutopauseSystem").AddComponent<AutopauseSystem>();
    auto& acc2 = g.w->Service<platform::Accelerometer>();
    AutopauseSystem::SetEnabled(true, 0);
    acc2.SetCurrent(k.still);
    g.w->RunSeconds(3);
    EXPECT_EQ(a.paused, k.pauses) << k.what;
    // The resume limit can only be tried from a paused state.
    if (!a.paused) continue;
    acc2.SetCurrent(k.moving);
    g.w->RunSeconds(3);
    EXPECT_EQ(!a.paused, k.resumes) << k.what;
  }
}

TEST_F(AutopauseTest, ALaterSetEnabledCancelsAPendingOne) {
  auto& a = Create();
  acc.SetCurrent(WithEnergy(0.0f));
  AutopauseSystem::SetEnabled(true, 15);
  f.w->RunSeconds(5);
  AutopauseSystem::SetEnabled(false, 0);
  // 5 + 20 s goes well past the 15 s at which the first call would have taken effect.
  f.w->RunSeconds(20);
  EXPECT_FALSE(a.enabled);
  EXPECT_FALSE(a.paused);

  // Sampling goes on while the system is not yet enabled, so the window is already full of
  // stillness at 15 s. The checks at 14.9 and 15.2 s bracket that moment.
  AutopauseSystem::SetEnabled(true, 15);
  f.w->RunSeconds(14.9);
  EXPECT_FALSE(a.paused) << "decisions wait for the delay";
  f.w->RunSeconds(0.3);
  EXPECT_TRUE(a.paused) << "a full window of stillness exists, so the first decision pauses";
}

TEST_F(AutopauseTest, AManualPauseFreezesSamplingAndDecisions) {
  auto& a = Create();
  AutopauseSystem::SetEnabled(true, 0);
  Hold(1.0f, 2);
  AutopauseSystem::SetManuallyPaused(true);
  EXPECT_TRUE(AutopauseSystem::IsManuallyPaused());
  EXPECT_TRUE(AutopauseSystem::IsGameplayPaused());
  const auto samples = a.energySamples.size();
  // Five seconds of stillness would pause the story if the system were not frozen.
  Hold(0.0f, 5);
  EXPECT_FALSE(a.paused);
  EXPECT_EQ(a.energySamples.size(), samples) << "nothing sampled while frozen";
  AutopauseSystem::SetManuallyPaused(false);
  // Half a second cannot fill the one-second window. Had the frozen samples been kept, they would
  // have counted here.
  f.w->RunSeconds(0.5);
  EXPECT_FALSE(a.paused) << "the samples from before the freeze are gone: the window must fill again";
  f.w->RunSeconds(1.5);
  EXPECT_TRUE(a.paused);
}

TEST_F(AutopauseTest, WithTheSimulatedSpeedTheSpeedObjectDecides) {
  // Chosen before the gameplay systems are created, so that they come up with the speed object in
  // place.
  SystemManager::SetUseDebugSpeed(true);
  SystemManager::InstantiateGameplaySystems();
  auto* a = AutopauseSystem::Instance();
  ASSERT_NE(a, nullptr);
  auto* speed = f.w->scene().FindObjectOfType<EditorSpeedObject>();
  ASSERT_NE(speed, nullptr);
  acc.SetCurrent(WithEnergy(0.0f));  // ignored: the simulated speed is in use
  AutopauseSystem::SetEnabled(true, 0);
  f.w->RunSeconds(5);
  EXPECT_FALSE(a->paused) << "8 km/h gives energy 1.6";
  speed->Speed = 0;
  const double stopped = f.w->clock().time;
  ASSERT_TRUE(f.w->RunUntil([&] { return a->paused; }, 3));
  // The energy falls from 1.6 to 0, and the mean reaches 0.25 when 0.25 / 1.6 = 0.16 of the window
  // is left, about 0.84 s after the stop.
  EXPECT_NEAR(f.w->clock().time - stopped, 0.85, 0.15);

  SystemManager::DeleteGameplaySystems();
  // The instance is looked up again after one more frame; the pointers taken earlier are not used
  // past this point.
  f.w->RunFrames(1);
  EXPECT_EQ(AutopauseSystem::Instance(), nullptr);
  EXPECT_FALSE(AutopauseSystem::IsPaused()) << "without an instance both flags read false";
}

}  // namespace
