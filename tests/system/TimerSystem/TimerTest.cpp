/*
 * Checks that the timer advances with world time only while it is playing, and that pause
 * broadcasts hold, continue or clear it. TimerSystem is used through static calls, so each case
 * needs its own world and an Instantiate before anything else.
 */
#include <gtest/gtest.h>

#include "support/TestWorld.h"
#include "system/EventSystem/EventSystem.h"
#include "system/TimerSystem/TimerSystem.h"

using namespace qor;

namespace {

void Broadcast(PauseState s) { EventSystem::PauseStateEvent().Raise(nullptr, EventSignalStateEventArgs{s}); }

TEST(Timer, CreatedStoppedAndCountsPhysicsStepsOnlyAfterPlay) {
  test::TestWorld w;
  TimerSystem::Instantiate();
  EXPECT_TRUE(w.Logged("Timer Setup"));
  EXPECT_TRUE(TimerSystem::Controller()->stopped);
  w->RunSeconds(1);
  EXPECT_FLOAT_EQ(TimerSystem::GetTime(), 0);

  TimerSystem::Play();
  w->RunSeconds(2);
  EXPECT_NEAR(TimerSystem::GetTime(), 2.0f, 0.021f);

  // The argument is added to the running time: 2 s already counted plus 4 gives 6, not 4.
  TimerSystem::SetTime(4);
  EXPECT_NEAR(TimerSystem::GetTime(), 6.0f, 0.021f) << "SetTime adds";
}

TEST(Timer, FollowsThePauseStateBroadcast) {
  test::TestWorld w;
  TimerSystem::Instantiate();
  TimerSystem::Play();
  w->RunSeconds(1);
  Broadcast(PauseState::Paused);
  // Read after the broadcast, with no frame between, so the three seconds that follow must leave
  // exactly this value.
  const float atPause = TimerSystem::GetTime();
  w->RunSeconds(3);
  EXPECT_FLOAT_EQ(TimerSystem::GetTime(), atPause);

  Broadcast(PauseState::Resumed);
  w->RunSeconds(1);
  EXPECT_NEAR(TimerSystem::GetTime(), atPause + 1.0f, 0.021f);

  Broadcast(PauseState::Premature);  // ignored
  Broadcast(PauseState::Stopped);
  EXPECT_FLOAT_EQ(TimerSystem::GetTime(), 0);
  Broadcast(PauseState::Resumed);
  w->RunSeconds(1);
  EXPECT_FLOAT_EQ(TimerSystem::GetTime(), 0) << "a resume does not restart a stopped timer";
  TimerSystem::Instantiate();  // a second call keeps the one timer
  EXPECT_EQ(w->scene().FindObjectsOfType<TimerController>().size(), 1u);
}

}  // namespace
