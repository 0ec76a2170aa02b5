#include <gtest/gtest.h>

#include "system/EventSystem/ChapterFixture.h"
#include "system/Misc/MediaPlayerObj.h"

using namespace qor;

namespace {

class MediaPlayerObjTest : public ::testing::Test {
 protected:
  test::ChapterFixture f;

  // A part player outside any chapter: its end shows as its object going away.
  MediaPlayerObj& Player(const std::string& narration) {
    auto& obj = f.w->scene().CreateObject("Part");
    auto& p = obj.AddComponent<MediaPlayerObj>();
    p.media.name = "Part";
    p.media.narrativeTrackPath = narration;
    return p;
  }
  bool Alive(const MediaPlayerObj& p) {
    return f.w->scene().FindObjectOfType<MediaPlayerObj>() == &p;
  }
  // Seconds of game time until the player has gone.
  double RunUntilGone(const MediaPlayerObj& p, double max = 200) {
    const double start = f.w->clock().time;
    f.w->RunUntil([&] { return !Alive(p); }, max);
    return f.w->clock().time - start;
  }
  static void Broadcast(PauseState s) { EventSystem::PauseStateEvent().Raise(nullptr, EventSignalStateEventArgs{s}); }
  static void Rewind(float seconds) { AudioSystem::RewindCallback().Raise(nullptr, RewindEventArgs{seconds}); }
};

TEST_F(MediaPlayerObjTest, ASixtyFiveSecondNarrationEndsTheStepAfterSixtySecondsOfPlay) {
  auto& p = Player(f.Narration("n65", 65));
  f.w->RunFrames(1);
  EXPECT_FLOAT_EQ(p.duration, 60);
  EXPECT_NEAR(RunUntilGone(p), 60.0, 0.05);
}

TEST_F(MediaPlayerObjTest, PausesHoldTheTimerAndOtherStatesAreIgnored) {
  auto& p = Player(f.Narration("n65", 65));
  f.w->RunSeconds(20);
  Broadcast(PauseState::Paused);
  f.w->RunSeconds(30);
  Broadcast(PauseState::Stopped);
  Broadcast(PauseState::Premature);
  EXPECT_FALSE(p.update);
  Broadcast(PauseState::Resumed);
  EXPECT_NEAR(RunUntilGone(p), 40.0, 0.05) << "the 30 s pause moved the end 30 s later";
  EXPECT_NEAR(f.w->clock().time, 90.0, 0.05);
}

TEST_F(MediaPlayerObjTest, APauseBeforeItsFirstFrameHoldsTheStartUntilTheResume) {
  auto& p = Player(f.Narration("n65", 65));
  Broadcast(PauseState::Paused);  // e.g. the automatic pause, earlier in the frame it starts in
  f.w->RunSeconds(10);
  ASSERT_TRUE(Alive(p));
  EXPECT_FLOAT_EQ(p.timer, 0);
  EXPECT_EQ(AudioSystem::Instance()->MainNarration(), nullptr) << "no narration plays during the pause";
  Broadcast(PauseState::Resumed);
  auto* narration = AudioSystem::Instance()->MainNarration();
  ASSERT_NE(narration, nullptr);
  EXPECT_TRUE(narration->isPlaying());
  EXPECT_NEAR(RunUntilGone(p), 60.0, 0.05);
}

TEST_F(MediaPlayerObjTest, RewindsMoveTheTimerBackAndForwardsMoveItOn) {
  auto& p = Player(f.Narration("n65", 65));
  f.w->RunFrames(1);
  p.timer = 12;
  Rewind(5);
  EXPECT_FLOAT_EQ(p.timer, 7);
  p.timer = 3;
  Rewind(5);
  EXPECT_FLOAT_EQ(p.timer, 0);
  p.timer = 50;
  Rewind(-10);
  EXPECT_FLOAT_EQ(p.timer, 60);
  f.w->RunFrames(1);  // ends in this frame's update, removed at its end
  EXPECT_FALSE(Alive(p)) << "forwarding to the end ends the step on the next frame";
}

TEST_F(MediaPlayerObjTest, ShortMissingOrAbsentNarrationEndsOnTheFirstFrame) {
  for (const std::string& path : {f.Narration("n3", 3), std::string("Audio/missing"), std::string()}) {
    auto& p = Player(path);
    f.w->RunFrames(1);
    EXPECT_FALSE(Alive(p)) << "narration '" << path << "'";
  }
}

TEST_F(MediaPlayerObjTest, EndingReportsToTheControllerAndDropsItsSubscriptions) {
  f.Media("P0", 0, "Part", {{"narrativeTrackPath", f.Narration("n0", 6)}, {"musicTrackPath", "Audio/none"}});
  f.Media("P1", 1, "Part", {{"narrativeTrackPath", f.Narration("n1", 60)}});
  auto& c = f.Controller();
  const auto rewindSubs = AudioSystem::RewindCallback().SubscriberCount();
  EventSystem::StartGameplay();
  f.w->RunFrames(1);
  EXPECT_EQ(AudioSystem::RewindCallback().SubscriberCount(), rewindSubs + 1);
  f.w->RunSeconds(1.2);
  EXPECT_EQ(c.cueID, 1) << "a missing music clip does not keep the part from running";
  f.w->RunFrames(1);
  EXPECT_EQ(AudioSystem::RewindCallback().SubscriberCount(), rewindSubs + 1) << "only the new part's handler";
}

}  // namespace
