/*
 * Runs small chapters made of cues and checks how a challenge is set up, judged and followed by
 * the next cue. The tests describe the media first, create the controller, start the gameplay and
 * then run frames; the initializer acts on its first frame. A challenge is measured against the
 * latest cruising speed, which comes from records handed in directly or from a simulated pupil.
 * The later tests cover a chapter resumed at its challenge, where that speed is still unknown and
 * the start has to wait.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/AudioSystem/AudioSystem.h"
#include "system/ChallengeSystem/ChallengeInitializer.h"
#include "system/ChallengeSystem/RuntimeChallenges/KeepPaceChallenge.h"
#include "system/ChallengeSystem/RuntimeChallenges/SlowDownChallenge.h"
#include "system/ChallengeSystem/RuntimeChallenges/SpeedUpChallenge.h"
#include "system/EventSystem/ChapterFixture.h"
#include "system/EventSystem/EventSystem.h"
#include "system/Misc/EditorSpeedObject.h"
#include "system/Misc/SystemManager.h"
#include "system/TrackingSystem/TrackingSystem.h"

using namespace qor;
using namespace qor::test;

namespace {

// One gameplay record per second, as the game data bridge hands them on, and a moving phone
// so that the automatic pause holds nothing.
void Walk(ChapterFixture& f, float speed, double seconds, float cruising = 2.0f) {
  auto setter = EventSystem::EventDataSetter();
  auto& accelerometer = f.w->Service<platform::Accelerometer>();
  // Counts whole seconds; a fraction is cut off, so 1.5 would walk for one second.
  for (int i = 0; i < static_cast<int>(seconds); ++i) {
    EventDataEventArgs e;
    e.EventData.Distance = speed;
    e.EventData.TimeDuration = 1;
    e.EventData.CruisingSpeed = cruising;
    e.EventData.CurrentSpeed = speed;
    e.EventData.ObjectiveCurrentSpeed = speed;
    // The record goes in before the second's frames, so an initializer that has yet to run its
    // first frame already finds the cruising speed.
    setter(nullptr, e);
    for (int frame = 0; frame < 30; ++frame) {
      // The reading swings between -1.8 and -0.2 around a mean of -1, one sample per frame.
      accelerometer.Push({{0, 0, frame % 2 ? -1.8f : -0.2f}, 1.0f / 30});
      f.w->Frame(1.0f / 30);
    }
  }
}

// A gameplay record with a cruising speed, as an earlier chapter of the app run leaves it.
void EstimatedEarlier(float cruising) {
  EventDataEventArgs e;
  // The other fields keep their defaults; the cruising speed is all the initializer needs in order
  // not to wait.
  e.EventData.CruisingSpeed = cruising;
  EventSystem::EventDataSetter()(nullptr, e);
}

RuntimeChallenge* Running(ChapterFixture& f) {
  auto all = f.w->scene().FindObjectsOfType<RuntimeChallenge>();
  // Gives nullptr before a challenge has started and again after it has ended, so tests use it to
  // detect both moments.
  return all.empty() ? nullptr : all.front();
}

TEST(ChallengeStep, IntroDelayIsTheNarrationCappedAtAFifthOfTheDuration) {
  const struct {
    double narration;
    float duration;
    float introDelay;
  } rows[] = {{20, 60, 12}, {8, 60, 8}, {20, 0, 0}};
  for (const auto& r : rows) {
    ChapterFixture f;
    f.Media("Udfordring", 0, "Challenge",
            {{"narrativeTrackPath", f.Narration("intro", r.narration)},
             {"challengeData", {{"type", "KeepPace"}, {"duration", r.duration}}}});
    f.Controller();
    // Without an estimate the initializer would wait, and there would be no challenge to inspect
    // after one frame.
    EstimatedEarlier(2.0f);
    EventSystem::StartGameplay();
    f.w->RunFrames(1);  // the initializer's first frame
    auto* c = Running(f);
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->introDelay, r.introDelay) << r.narration << " s narration, " << r.duration << " s";
  }
}

TEST(ChallengeStep, WithoutNarrationThePupilIsJudgedFromTheStart) {
  ChapterFixture f;
  f.Media("Udfordring", 0, "Challenge",
          {{"narrativeTrackPath", "Audio/missing"}, {"challengeData", {{"type", "SpeedUp"}, {"duration", 40}}}});
  f.Controller();
  EstimatedEarlier(2.0f);
  EventSystem::StartGameplay();
  f.w->RunFrames(1);
  ASSERT_NE(Running(f), nullptr);
  // The missing clip counts as 0 s, although a duration of 40 s would allow a delay of up to 8 s.
  EXPECT_FLOAT_EQ(Running(f)->introDelay, 0);
}

TEST(ChallengeStep, TheInitializerCreatesTheChallengeOfTheTypeNamedAfterTheMedia) {
  const struct {
    const char* type;
    // Lambdas without captures convert to this plain function pointer, so each row can carry its
    // own type check.
    bool (*is)(RuntimeChallenge*);
  } rows[] = {
      {"SlowDown", [](RuntimeChallenge* c) { return dynamic_cast<SlowDownChallenge*>(c) != nullptr; }},
      {"KeepPace", [](RuntimeChallenge* c) { return dynamic_cast<KeepPaceChallenge*>(c) != nullptr; }},
      {"SpeedUp", [](RuntimeChallenge* c) { return dynamic_cast<SpeedUpChallenge*>(c) != nullptr; }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.type);
    ChapterFixture f;
    f.Media("Volden", 0, "Challenge",
            {{"musicTrackPath", f.Narration("loop", 4)}, {"challengeData", {{"type", r.type}, {"duration", 30}}}});
    auto& controller = f.Controller();
    EventSystem::StartGameplay();
    // The first record brings the cruising speed, so the challenge is set up within this second.
    Walk(f, 2.0f, 1);
    auto* c = Running(f);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(r.is(c));
    EXPECT_EQ(c->gameObject().name(), "Volden");
    // The challenge hangs under the controller's object and not at the root of the scene.
    EXPECT_EQ(c->gameObject().parent(), &controller.gameObject());
    auto* music = AudioSystem::Instance()->PlayingSource(TrackType::Music);
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(music->loop) << "challenge music loops";
    EXPECT_TRUE(f.w.Logged("------------Challenge Initialized----------------"));
  }
}

TEST(ChallengeStep, StartLineRewindLockAndMissingMusic) {
  ChapterFixture f;
  f.Media("Volden", 0, "Challenge",
          {{"musicTrackPath", "Audio/nothing"}, {"challengeData", {{"type", "SpeedUp"}, {"duration", 30}}}});
  f.Media("Efter", 1, "Part", {{"narrativeTrackPath", f.Narration("after", 8)}});
  f.Controller();
  EventSystem::StartGameplay();
  Walk(f, 2.0f, 1);  // cruising 2.0 m/s arrives before the initializer's first frame
  // The log gives the baseline in km/h: 2.0 m/s * 3.6 = 7.2.
  EXPECT_TRUE(f.w.Logged("[Challenge START] Type=SpeedUp | Baseline: 7.2 km/t | Duration: 30s"));
  EXPECT_TRUE(f.w.Logged("ChallengeInitializer: music clip not found at path 'Audio/nothing'"));
  // The missing music clip is logged but does not stop the challenge, which still starts and locks
  // rewinding.
  EXPECT_FALSE(AudioSystem::Instance()->allowRewind()) << "no rewinding during a challenge";
  // With the first second this makes 32 s, past the 30 s duration, so the challenge has ended,
  // released the lock and passed on to the next cue.
  Walk(f, 2.5f, 31);
  EXPECT_TRUE(AudioSystem::Instance()->allowRewind());
  EXPECT_EQ(f.Steps().back(), "Efter");
}

// A simulated pupil walks a warm-up part at 7.2 km/h (cruising 2.0 m/s), then the challenge at
// the row's speed; the outcome selects the next cue's alternative.
TEST(ChallengeStep, TheOutcomeReachesTheNextCuesAlternatives) {
  const struct {
    const char* type;
    float kmh;
    const char* branch;
  } rows[] = {
      {"SpeedUp", 10.0f, "Vundet"}, {"SpeedUp", 7.2f, "Tabt"},    {"SlowDown", 4.5f, "Vundet"},
      {"SlowDown", 7.2f, "Tabt"},   {"KeepPace", 7.2f, "Vundet"}, {"KeepPace", 11.0f, "Tabt"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " at " + std::to_string(r.kmh) + " km/t");
    ChapterFixture f;
    f.Media("Start", 0, "Part", {{"narrativeTrackPath", f.Narration("start", 30)}});
    f.Media("Udfordring", 1, "Challenge", {{"challengeData", {{"type", r.type}, {"duration", 30}}}});
    // Both parts share position 2 and differ in the outcome they ask for, so the result decides
    // which one runs.
    f.Media("Tabt", 2, "Part", {{"challengeOutcome", false}, {"narrativeTrackPath", f.Narration("lost", 8)}});
    f.Media("Vundet", 2, "Part", {{"challengeOutcome", true}, {"narrativeTrackPath", f.Narration("won", 8)}});
    f.Controller();
    SystemManager::SetUseDebugSpeed(true);
    EventSystem::StartGameplay();
    // Looked up after the start of the gameplay, with the debug speed already switched on; it
    // supplies the walking speed from here on.
    auto* pupil = f.w->scene().FindObjectOfType<EditorSpeedObject>();
    ASSERT_NE(pupil, nullptr);
    pupil->Speed = 7.2f;
    ASSERT_TRUE(f.w->RunUntil([&] { return Running(f) != nullptr; }, 40));
    EXPECT_NEAR(EventSystem::GetLatestCruisingSpeed(), 2.0f, 0.1f);
    // The pace changes only once the challenge runs. Changing it earlier would move the baseline
    // along with it, and the row would no longer test a difference.
    pupil->Speed = r.kmh;
    // The limit of 40 s leaves room beyond the 30 s duration.
    ASSERT_TRUE(f.w->RunUntil([&] { return Running(f) == nullptr; }, 40)) << "the challenge ends";
    ASSERT_FALSE(f.Steps().empty());
    EXPECT_EQ(f.Steps().back(), r.branch);
  }
}

// A chapter left during its challenge, started again in a new app run: the stored resume cue
// is the challenge and no cruising speed has been estimated yet. The pupil walks at 7.2 km/h
// (2.0 m/s) on the simulated detector.
struct ResumedChapter {
  // Returns void because the fatal assertion inside requires it. A failure there leaves this
  // method but not the calling test.
  void Resume(const char* type) {
    f.Media("Start", 0, "Part", {{"narrativeTrackPath", f.Narration("start", 30)}});
    f.Media("Udfordring", 1, "Challenge", {{"challengeData", {{"type", type}, {"duration", 30}}}});
    f.Media("Tabt", 2, "Part", {{"challengeOutcome", false}, {"narrativeTrackPath", f.Narration("lost", 8)}});
    f.Media("Vundet", 2, "Part", {{"challengeOutcome", true}, {"narrativeTrackPath", f.Narration("won", 8)}});
    // Cue 1 is the challenge. The value has to be stored before the reload and the controller, so
    // that the chapter starts there and skips the warm-up that would have given an estimate.
    f.w.settings->SetInt("lastCueID;0;0", 1);
    f.Reload();
    f.Controller();
    SystemManager::SetUseDebugSpeed(true);
    EventSystem::StartGameplay();
    pupil = f.w->scene().FindObjectOfType<EditorSpeedObject>();
    ASSERT_NE(pupil, nullptr);
    pupil->Speed = 7.2f;
    f.w->RunFrames(1);  // the initializer's first frame
  }
  // The initializer outlives the wait, so tests can ask it about its state both before and after
  // the challenge starts.
  ChallengeInitializer* Initializer() {
    auto all = f.w->scene().FindObjectsOfType<ChallengeInitializer>();
    return all.empty() ? nullptr : all.front();
  }

  ChapterFixture f;
  EditorSpeedObject* pupil = nullptr;
};

TEST(ResumedIntoChallenge, TheChallengeWaitsForTheFirstEstimateWithCruisingOn) {
  ResumedChapter t;
  t.Resume("SpeedUp");
  auto& f = t.f;
  EXPECT_TRUE(f.w.Logged("Start chapter from: P1 at 0"));
  ASSERT_NE(t.Initializer(), nullptr);
  EXPECT_TRUE(t.Initializer()->waitingForCruisingSpeed());
  EXPECT_EQ(Running(f), nullptr) << "nothing is judged against a cruising speed of 0";
  EXPECT_FALSE(f.w.Logged("------------Challenge Initialized----------------"));
  EXPECT_TRUE(f.w.Logged("[Challenge WAIT] Type=SpeedUp | no cruising speed estimated yet: cruising stays on and "
                         "the challenge starts after the first estimate"));
  // Cruising is on at the start, goes off at the challenge cue and comes on again. Left off, no
  // estimate could arrive and the wait would never end.
  EXPECT_EQ(f.cruising, (std::vector<bool>{true, false, true})) << "off at the challenge cue, on again to estimate";
  EXPECT_TRUE(TrackingSystem::Controller()->cruisingAllowed());

  const double waitFrom = f.w->clock().time;
  ASSERT_TRUE(f.w->RunUntil([&] { return Running(f) != nullptr; }, 30));
  // The grace of 5 s, then the fifth sample of one a second.
  EXPECT_NEAR(f.w->clock().time - waitFrom, 10.5, 1.0);
  EXPECT_NEAR(EventSystem::GetLatestCruisingSpeed(), 2.0f, 0.05f);
  EXPECT_EQ(f.cruising, (std::vector<bool>{true, false, true, false})) << "the challenge holds the estimate";
  EXPECT_FALSE(TrackingSystem::Controller()->cruisingAllowed());
  EXPECT_FALSE(t.Initializer()->waitingForCruisingSpeed());
  // Matched up to the 7 because a measured estimate is near 7.2 km/h but need not equal it.
  EXPECT_EQ(f.w.CountLogsStartingWith("[Challenge WAIT] Type=SpeedUp | first estimate 7."), 1);
  EXPECT_EQ(f.w.CountLogsStartingWith("[Challenge START] Type=SpeedUp | Baseline: 7."), 1);
  // Counted without the type as well, so that a second start of another kind would show.
  EXPECT_EQ(f.w.CountLogsStartingWith("[Challenge START]"), 1);
  auto* challenge = dynamic_cast<SpeedUpChallenge*>(Running(f));
  ASSERT_NE(challenge, nullptr);
  f.w->RunFrames(1);  // the challenge's own start
  // At the baseline the pupil covers 2.0 * 30 = 60 m, so a speed-up must ask for more.
  EXPECT_GT(challenge->TargetDistance(), 60.0f) << "a 30-s speed-up above 2.0 m/s";
}

// Judged against the estimate, each challenge gives the outcome its pace earns; against a
// cruising speed of 0 a speed-up was won standing and a slow-down or keep-pace always lost.
TEST(ResumedIntoChallenge, TheOutcomeIsJudgedAgainstTheEstimate) {
  const struct {
    const char* type;
    float kmh;  // the pupil's pace once the challenge has started
    const char* branch;
  } rows[] = {
      {"SpeedUp", 7.2f, "Tabt"},   {"SpeedUp", 10.0f, "Vundet"}, {"SlowDown", 4.5f, "Vundet"},
      {"SlowDown", 7.2f, "Tabt"},  {"KeepPace", 7.2f, "Vundet"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " at " + std::to_string(r.kmh) + " km/t");
    ResumedChapter t;
    t.Resume(r.type);
    ASSERT_TRUE(t.f.w->RunUntil([&] { return Running(t.f) != nullptr; }, 30));
    // The pupil keeps 7.2 km/h during the whole wait, so the estimate is taken at that pace before
    // the row's pace applies.
    t.pupil->Speed = r.kmh;
    ASSERT_TRUE(t.f.w->RunUntil([&] { return Running(t.f) == nullptr; }, 40)) << "the challenge ends";
    ASSERT_FALSE(t.f.Steps().empty());
    EXPECT_EQ(t.f.Steps().back(), r.branch);
  }
}

TEST(ResumedIntoChallenge, AGameplayPauseHoldsTheWaitingChallenge) {
  ResumedChapter t;
  t.Resume("SpeedUp");
  auto& f = t.f;
  // Two seconds are well short of the roughly ten an estimate takes, so the pause begins while the
  // challenge is still waiting.
  f.w->RunSeconds(2);
  EventSystem::PauseGameplay(true);
  // Tracking is not paused by hand: the estimate comes, the challenge does not start.
  ASSERT_TRUE(f.w->RunUntil([] { return ChallengeInitializer::CruisingSpeedEstimated(); }, 30));
  // Five more seconds with the estimate at hand show that the pause holds the challenge back, not
  // a missing speed.
  f.w->RunSeconds(5);
  EXPECT_EQ(Running(f), nullptr);
  EXPECT_TRUE(t.Initializer()->waitingForCruisingSpeed());
  // The list does not yet end in false: cruising is switched off when the challenge starts, not
  // when the estimate arrives.
  EXPECT_EQ(f.cruising, (std::vector<bool>{true, false, true}));
  EventSystem::ResumeGameplay(true);
  f.w->RunFrames(1);
  EXPECT_NE(Running(f), nullptr) << "set up in the first frame after the resume";
  EXPECT_EQ(f.w.CountLogsStartingWith("[Challenge START] Type=SpeedUp | Baseline: 7."), 1);
}

TEST(ChallengeStep, AnEstimateFromEarlierInTheRunStartsTheChallengeOnItsFirstFrame) {
  ChapterFixture f;
  f.Media("Udfordring", 0, "Challenge", {{"challengeData", {{"type", "SpeedUp"}, {"duration", 30}}}});
  f.Controller();
  EstimatedEarlier(1.5f);
  EventSystem::StartGameplay();
  f.w->RunFrames(1);
  EXPECT_NE(Running(f), nullptr);
  EXPECT_EQ(f.w.CountLogsStartingWith("[Challenge WAIT]"), 0);
  // With a speed already known, cruising goes off at the cue and is not switched on again.
  EXPECT_EQ(f.cruising, (std::vector<bool>{true, false}));
  // The baseline is the earlier estimate: 1.5 m/s * 3.6 = 5.4 km/h.
  EXPECT_TRUE(f.w.Logged("[Challenge START] Type=SpeedUp | Baseline: 5.4 km/t | Duration: 30s"));
}

TEST(ChallengeStep, AChoiceChallengeDoesNotWaitForACruisingSpeed) {
  ChapterFixture f;
  f.Media("Valg", 0, "Challenge", {{"challengeData", {{"type", "KeepPace"}, {"choiceChallenge", true}}}});
  f.Controller();
  EventSystem::StartGameplay();
  f.w->RunFrames(1);
  EXPECT_EQ(f.w.CountLogsStartingWith("[Challenge WAIT]"), 0);
  // No record was handed in and no duration given, so both are logged as 0, yet the challenge
  // starts on the first frame.
  EXPECT_TRUE(f.w.Logged("[Challenge START] Type=KeepPace | Baseline: 0.0 km/t | Duration: 0s"));
  EXPECT_EQ(f.cruising, (std::vector<bool>{true, false}));
}

}  // namespace
