/*
 * Drives the tracking controller with a scripted detector on a simulated 30 fps clock and checks
 * the merged records that come out. A test queues motion records, the detector sends them during
 * its next tick, and that send makes the controller merge the detectors' latest records over the
 * time since the last merge. The result reaches the fixture's listener, which stores it for the
 * checks. The same one-second intervals feed the cruising speed, so the later tests count sends as
 * seconds: five of grace, then one sample per send that is fast enough. Detectors must be added
 * and tracking started before frames are run.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/TestWorld.h"
#include "system/Misc/Configurations.h"
#include "system/TrackingSystem/TrackingSystem.h"

using namespace qor;

namespace {

// A detector that sends what the test tells it to, during its tick or at once.
class ScriptedDetector : public MotionDetector {
 public:
  // With both qualities at 1, a lone detector's speed passes through the weighted mean unchanged.
  // Tests change these only to see the weighting.
  float overall = 1, challenge = 1;
  std::vector<MotionData> sendOnNextTick;
  int ticks = 0, starts = 0, stops = 0, pauses = 0, resumes = 0, resets = 0;

  void DetectionTick(float, float) override {
    ++ticks;
    // The queue is moved out and cleared before sending, so each record goes out once and a
    // listener that queues another cannot disturb the loop; the new one waits for the next tick.
    auto pending = std::move(sendOnNextTick);
    sendOnNextTick.clear();
    for (auto& d : pending) SendData(d);
  }
  void CreateDetector() override {}
  void StartDetector(float) override { ++starts; }
  void PauseDetector() override { ++pauses; }
  void ResumeDetector() override { ++resumes; }
  void StopDetector() override { ++stops; }
  float OverallQuality() override { return overall; }
  float ChallengeQuality() override { return challenge; }
  void ResetHistory() override { ++resets; }
  // Sends outside a tick, so the detector's callbacks can be tested without a world or frames.
  void Send(const MotionData& d) { SendData(d); }
};

MotionData Record(float distance, float duration, float steps = 0) {
  MotionData d;
  d.Distance = distance;
  d.TimeDuration = duration;
  d.Steps = steps;
  return d;
}

class TrackingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The listener copies each merged record as it is delivered, so a later change in the
    // controller cannot alter what a test reads back.
    TrackingSystem::Instantiate([this](const void*, const TrackingEventArgs& e) { records.push_back(e.TrackingData); });
    // Fetched after Instantiate, which is what creates the controller.
    controller = TrackingSystem::Controller();
  }
  // Runs one 1-s interval at 30 fps in which the detector sends `speed` m/s at the end.
  void SendSecond(ScriptedDetector& d, float speed) {
    // The record must go out in the 30th frame: 30 frames of 1/30 s close an interval of 1 s, so a
    // distance of `speed` metres over 1 s needs no rescaling. Queued a frame earlier, it would be
    // merged over a shorter interval.
    w->RunFrames(29, 30);
    d.sendOnNextTick.push_back(Record(speed, 1.0f));
    w->RunFrames(1, 30);
  }

  test::TestWorld w;
  TrackingController* controller = nullptr;
  std::vector<TrackingData> records;
};

}  // namespace

TEST(MotionData, SpeedNeedsATenthOfASecond) {
  // 1 m in 0.09 s would be about 11 m/s, but the duration is under the limit and gives 0. The
  // limit itself counts: 0.1 s gives 10 m/s.
  EXPECT_EQ(Record(1, 0.09f).Speed(), 0);
  EXPECT_FLOAT_EQ(Record(1, 0.1f).Speed(), 10);
}

TEST(MotionDetector, SendingWithoutListenersDoesNothing) {
  // Never instantiated, and instantiated without callbacks: no listener is called, nothing
  // fails (calling an empty callback would throw), and nothing is kept for later.
  ScriptedDetector d;
  d.Send(Record(1, 1));
  d.ResendData();
  ScriptedDetector silent;
  // Empty callbacks are a separate case from no Instantiate call at all, and both must be
  // tolerated.
  silent.Instantiate(nullptr, nullptr);
  silent.Send(Record(1, 1));
  silent.ResendData();

  std::vector<float> received;
  int merges = 0;
  d.Instantiate(
      [&](const void* sender, const MotionEventArgs& e) {
        EXPECT_EQ(sender, &d);
        EXPECT_EQ(e.MotionDetector, &d);
        received.push_back(e.MotionData.Distance);
      },
      [&](const void*, const platform::EmptyEventArgs&) { ++merges; });
  EXPECT_TRUE(received.empty()) << "a record sent before anyone listened is not delivered later";
  EXPECT_EQ(merges, 0);
  d.Send(Record(2, 1));
  // ResendData calls the second callback and delivers no record: `received` still holds the single
  // 2 while `merges` goes to 1.
  d.ResendData();
  EXPECT_EQ(received, std::vector<float>{2});
  EXPECT_EQ(merges, 1);
}

TEST(TrackingData, DerivedSpeedsAreClampedToTheSaneMaximum) {
  TrackingData t;
  t.Distance = 10;
  t.ChallengeDistance = -2;
  t.TimeDuration = 1;
  // 10 m in 1 s is cut to 7 m/s, and the negative challenge distance is raised to 0.
  EXPECT_FLOAT_EQ(t.CurrentSpeed(), 7);
  EXPECT_FLOAT_EQ(t.ChallengeSpeed(), 0);
  // Too short a time must give 0 before any clamping: 10 m in 0.0005 s is 20000 m/s, which the
  // clamp alone would turn into 7.
  t.TimeDuration = 0.0005f;
  EXPECT_FLOAT_EQ(t.CurrentSpeed(), 0);
}

TEST_F(TrackingTest, SecondInstantiateIsRefusedWithAWarning) {
  // The refused call must leave the scene with the one controller that SetUp made.
  TrackingSystem::Instantiate(nullptr);
  EXPECT_TRUE(w.Logged("Tracking system has already been instantiated."));
  EXPECT_EQ(w->scene().FindObjectsOfType<TrackingController>().size(), 1u);
}

TEST_F(TrackingTest, RecordIsRescaledToTheMergeInterval) {
  auto d = std::make_shared<ScriptedDetector>();
  TrackingSystem::AddMotionDetector(d);
  TrackingSystem::StartTracking();
  w->RunFrames(44, 30);  // 1.5 s minus one frame
  // The record says 3 m/s but 1.5 s have passed since the last merge, so the distance becomes 3 ×
  // 1.5 = 4.5 m. Steps are a count and stay at 12.
  d->sendOnNextTick.push_back(Record(3, 1.0f, 12));
  w->RunFrames(1, 30);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NEAR(records[0].TimeDuration, 1.5f, 1e-4);
  EXPECT_NEAR(records[0].Distance, 4.5f, 1e-3);
  EXPECT_NEAR(records[0].ChallengeDistance, 4.5f, 1e-3);
  EXPECT_EQ(records[0].Steps, 12);
  EXPECT_NEAR(TrackingSystem::Distance(), 4.5f, 1e-3);
  EXPECT_NEAR(TrackingSystem::Speed(), 3.0f, 1e-3);
}

TEST_F(TrackingTest, OwnSpeedGivesTheChallengeDistance) {
  auto d = std::make_shared<ScriptedDetector>();
  TrackingSystem::AddMotionDetector(d);
  TrackingSystem::StartTracking();
  w->RunFrames(35, 30);  // 1.2 s minus one frame
  MotionData r = Record(5, 1.0f);
  // With an own speed the two distances part: the challenge distance is 2 m/s × 1.2 s = 2.4 m,
  // while the 5 m are kept and not stretched to 6 m.
  r.HasOsSpeed = true;
  r.OsSpeed = 2;
  d->sendOnNextTick.push_back(r);
  w->RunFrames(1, 30);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NEAR(records[0].Distance, 5.0f, 1e-4) << "distance is taken as sent";
  EXPECT_NEAR(records[0].ChallengeDistance, 2.4f, 1e-3);
}

TEST_F(TrackingTest, SecondSendInTheSameFrameFindsNothingToMerge) {
  auto d = std::make_shared<ScriptedDetector>();
  TrackingSystem::AddMotionDetector(d);
  TrackingSystem::StartTracking();
  w->RunFrames(29, 30);
  // Both records go out within one tick. The first closes the interval, so the second has no
  // elapsed time left and must not produce another record.
  d->sendOnNextTick = {Record(1, 1), Record(2, 1)};
  w->RunFrames(1, 30);
  EXPECT_EQ(records.size(), 1u);
}

TEST_F(TrackingTest, ShortRecordsAreLeftOutAndWeightsAreQualities) {
  auto a = std::make_shared<ScriptedDetector>();
  auto b = std::make_shared<ScriptedDetector>();
  TrackingSystem::AddMotionDetector(a);
  TrackingSystem::AddMotionDetector(b);
  TrackingSystem::AddMotionDetector(a);  // already registered: nothing
  EXPECT_EQ(controller->detectorCount(), 2u);
  TrackingSystem::StartTracking();
  // Only short records: zero distances, steps of no detector.
  w->RunFrames(29, 30);
  // A record of 0.02 s is too short to use, and its 5 steps are dropped with it. The merge still
  // reports, with zeros.
  a->sendOnNextTick.push_back(Record(1, 0.02f, 5));
  w->RunFrames(1, 30);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Distance, 0);
  EXPECT_EQ(records[0].ChallengeDistance, 0);
  EXPECT_EQ(records[0].Steps, 0);
  // Weighted: a (overall 1, challenge 0) says 2 m/s, b (overall 3, challenge 1) says 4 m/s.
  a->challenge = 0;
  b->overall = 3;
  w->RunFrames(29, 30);
  // Registration order decides here: a ticks first and its send triggers the merge, when b has not
  // yet sent its 4 m/s. That record is stored all the same and counts in the next merge.
  a->sendOnNextTick.push_back(Record(2, 1, 10));
  b->sendOnNextTick.push_back(Record(4, 1, 20));
  w->RunFrames(1, 30);
  ASSERT_EQ(records.size(), 2u) << "b's send in the same frame finds nothing to merge";
  EXPECT_NEAR(records[1].Distance, 2.0f, 1e-4) << "b's empty first record is left out";
  EXPECT_EQ(records[1].Steps, 10);
  // Next second only a sends; b's stored record is merged again.
  w->RunFrames(29, 30);
  a->sendOnNextTick.push_back(Record(2, 1, 10));
  w->RunFrames(1, 30);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_NEAR(records[2].Distance, (2 * 1 + 4 * 3) / 4.0f, 1e-3);
  // Challenge quality has its own weights: a has 0 and b has 1, so b's 4 m/s stands alone, unlike
  // the overall mean of 14 / 4 = 3.5.
  EXPECT_NEAR(records[2].ChallengeDistance, 4.0f, 1e-3);
  EXPECT_EQ(records[2].Steps, 20) << "steps of the last detector in registration order";
  EXPECT_FLOAT_EQ(b->OverallQualityVal, 3);
  EXPECT_FLOAT_EQ(a->ChallengeQualityVal, 0);
}

TEST_F(TrackingTest, StateOperationsReachTheDetectorsOnlyInTheRightStates) {
  auto d = std::make_shared<ScriptedDetector>();
  TrackingSystem::AddMotionDetector(d);
  TrackingSystem::PauseTracking();  // stopped: ignored
  EXPECT_EQ(d->pauses, 0);
  TrackingSystem::StartTracking();
  // Repeated calls in the same state must not reach the detector again; each counter below stays
  // at 1.
  TrackingSystem::StartTracking();
  EXPECT_EQ(d->starts, 1);
  TrackingSystem::PauseTracking();
  TrackingSystem::PauseTracking();
  EXPECT_EQ(d->pauses, 1);
  w->RunFrames(10);
  EXPECT_EQ(d->ticks, 0) << "a paused controller does not tick";
  TrackingSystem::ResumeTracking();
  TrackingSystem::ResumeTracking();
  EXPECT_EQ(d->resumes, 1);
  w->RunFrames(10);
  EXPECT_EQ(d->ticks, 10);
  TrackingSystem::StopTracking();
  TrackingSystem::StopTracking();
  EXPECT_EQ(d->stops, 1);
  // Unlike pausing, a history reset still reaches the detector after tracking has stopped.
  TrackingSystem::ResetHistory();
  EXPECT_EQ(d->resets, 1);
  EXPECT_TRUE(TrackingSystem::RemoveMotionDetector(d.get()));
  EXPECT_FALSE(TrackingSystem::RemoveMotionDetector(d.get()));
  EXPECT_FALSE(TrackingSystem::RemoveMotionDetector(nullptr));
}

// Paused in the middle of an interval, 3 s into sampling after the first estimate.
TEST_F(TrackingTest, PauseRestartsTheCruisingGraceAndResumeStartsAFreshInterval) {
  auto d = std::make_shared<ScriptedDetector>();
  TrackingSystem::AddMotionDetector(d);
  TrackingSystem::StartTracking();
  for (int i = 0; i < 5 + 5; ++i) SendSecond(*d, 1.5f);  // grace, then the first estimate
  ASSERT_NEAR(controller->cruisingSpeed(), 1.5f, 1e-4);
  for (int i = 0; i < 3; ++i) SendSecond(*d, 1.5f);
  ASSERT_FALSE(controller->cruisingGrace());
  ASSERT_EQ(controller->windowSize(), 8u);
  w->RunFrames(15, 30);  // half an interval
  ASSERT_NEAR(controller->timeInInterval(), 0.5f, 1e-4);

  TrackingSystem::PauseTracking();
  EXPECT_TRUE(controller->isPaused());
  EXPECT_TRUE(controller->cruisingGrace()) << "a pause restarts the grace";
  w->RunFrames(60, 30);
  EXPECT_NEAR(controller->timeInInterval(), 0.5f, 1e-4) << "no time counts while paused";

  TrackingSystem::ResumeTracking();
  EXPECT_FALSE(controller->isPaused());
  EXPECT_EQ(controller->timeInInterval(), 0) << "the half interval before the pause is dropped";
  // The 14th record, after 10 + 3 before the pause. A duration of 1 s and not 1.5 s shows that the
  // dropped half interval does not leak into the merge.
  SendSecond(*d, 2.5f);
  ASSERT_EQ(records.size(), 14u);
  EXPECT_NEAR(records.back().TimeDuration, 1.0f, 1e-4);

  // The grace timer started again at the pause: four more seconds of grace (not the two
  // that the 3 s counted before the pause would leave), no samples and a still clock.
  const float clock = controller->freeRunClock();
  for (int i = 0; i < 3; ++i) SendSecond(*d, 2.5f);
  EXPECT_TRUE(controller->cruisingGrace());
  SendSecond(*d, 2.5f);
  EXPECT_FALSE(controller->cruisingGrace());
  EXPECT_EQ(controller->windowSize(), 8u);
  EXPECT_FLOAT_EQ(controller->freeRunClock(), clock);

  // The update timer also starts at the end of the grace: the new pace is taken at the tenth
  // sample, when the ten new samples outnumber the old ones left in the 15-s window.
  for (int i = 0; i < 9; ++i) SendSecond(*d, 2.5f);
  EXPECT_NEAR(controller->cruisingSpeed(), 1.5f, 1e-4);
  // A full window holds 16 samples, so ten at 2.5 stand against six at 1.5 and the median is 2.5.
  SendSecond(*d, 2.5f);
  EXPECT_NEAR(controller->cruisingSpeed(), 2.5f, 1e-4);
}

TEST_F(TrackingTest, FirstEstimateIsTheMedianOfFiveSamplesAfterTheGrace) {
  auto d = std::make_shared<ScriptedDetector>();
  TrackingSystem::AddMotionDetector(d);
  TrackingSystem::StartTracking();
  for (int i = 0; i < 5; ++i) SendSecond(*d, 1.5f);  // grace: no samples
  EXPECT_FALSE(controller->cruisingGrace());
  EXPECT_EQ(controller->windowSize(), 0u);
  // Four samples are one too few, so the speed stays 0. The fifth makes the sorted list 1.0, 1.1,
  // 1.2, 1.3, 1.4 with 1.2 in the middle, which is 4.3 km/h in the log.
  for (float v : {1.0f, 1.2f, 1.1f, 1.3f}) SendSecond(*d, v);
  EXPECT_EQ(controller->cruisingSpeed(), 0);
  SendSecond(*d, 1.4f);
  EXPECT_NEAR(controller->cruisingSpeed(), 1.2f, 1e-4);
  // This is the record that brought the fifth sample, so the estimate has to be updated before the
  // listener is called.
  EXPECT_NEAR(records.back().CruisingSpeed, 1.2f, 1e-4);
  EXPECT_TRUE(w.Logged("[Baseline] Første skøn: 4.3 km/t (5 samples)"));
}

TEST_F(TrackingTest, SlowWalkingTakesNoSamples) {
  auto d = std::make_shared<ScriptedDetector>();
  TrackingSystem::AddMotionDetector(d);
  TrackingSystem::StartTracking();
  // Long enough for the grace and 25 samples, so the empty window comes from the speed of 0.5 m/s
  // and not from the timing.
  for (int i = 0; i < 30; ++i) SendSecond(*d, 0.5f);
  EXPECT_EQ(controller->windowSize(), 0u);
  EXPECT_EQ(controller->cruisingSpeed(), 0);
}

TEST_F(TrackingTest, PeriodicUpdateUsesTheLastFifteenSecondsAndLogsEveryThirty) {
  auto d = std::make_shared<ScriptedDetector>();
  TrackingSystem::AddMotionDetector(d);
  TrackingSystem::StartTracking();
  for (int i = 0; i < 5; ++i) SendSecond(*d, 1.0f);   // grace
  for (int i = 0; i < 20; ++i) SendSecond(*d, 1.0f);  // first estimate 1.0 at the 5th sample
  EXPECT_NEAR(controller->cruisingSpeed(), 1.0f, 1e-4);
  for (int i = 0; i < 40; ++i) SendSecond(*d, 2.0f);
  EXPECT_NEAR(controller->cruisingSpeed(), 2.0f, 1e-4) << "old samples left the window";
  // Samples one second apart fill a 15-s window with 16 when both ends count.
  EXPECT_LE(controller->windowSize(), 16u);
  EXPECT_EQ(w.CountLogsStartingWith("[Baseline] CruisingSpeed: "), 1);
  EXPECT_TRUE(w.Logged("[Baseline] CruisingSpeed: 7.2 km/t (16 samples i vindue)"));
}

TEST_F(TrackingTest, DisabledCruisingHoldsAndReEnablingRestartsTheGrace) {
  auto d = std::make_shared<ScriptedDetector>();
  TrackingSystem::AddMotionDetector(d);
  TrackingSystem::StartTracking();
  // Five seconds of grace and six samples, one more than the first estimate needs.
  for (int i = 0; i < 11; ++i) SendSecond(*d, 1.0f);
  ASSERT_NEAR(controller->cruisingSpeed(), 1.0f, 1e-4);
  TrackingSystem::DisableCruising();
  const float clock = controller->freeRunClock();
  for (int i = 0; i < 30; ++i) SendSecond(*d, 3.0f);
  EXPECT_NEAR(controller->cruisingSpeed(), 1.0f, 1e-4);
  EXPECT_FLOAT_EQ(controller->freeRunClock(), clock) << "the free-run clock only runs while sampling";
  TrackingSystem::EnableCruising();
  EXPECT_TRUE(controller->cruisingGrace());
  TrackingSystem::EnableCruising();  // already allowed: no new grace
  for (int i = 0; i < 5; ++i) SendSecond(*d, 3.0f);
  EXPECT_FALSE(controller->cruisingGrace());
}

TEST_F(TrackingTest, CruisingSpeedCarriesIntoTheNextChapter) {
  auto d = std::make_shared<ScriptedDetector>();
  TrackingSystem::AddMotionDetector(d);
  TrackingSystem::StartTracking();
  for (int i = 0; i < 11; ++i) SendSecond(*d, 1.0f);
  TrackingSystem::StopTracking();
  TrackingSystem::StartTracking();
  EXPECT_NEAR(controller->cruisingSpeed(), 1.0f, 1e-4);
  // Seven samples at 2 m/s would be enough for a first estimate, but the carried 1.0 m/s makes the
  // controller wait for the ten-second update. Ten more sends take it past that.
  for (int i = 0; i < 5 + 7; ++i) SendSecond(*d, 2.0f);
  EXPECT_NEAR(controller->cruisingSpeed(), 1.0f, 1e-4) << "no first-estimate rule above 0.6 m/s";
  for (int i = 0; i < 10; ++i) SendSecond(*d, 2.0f);
  EXPECT_NEAR(controller->cruisingSpeed(), 2.0f, 1e-4);
}

TEST(Median, TakesTheUpperMiddleForEvenCounts) {
  EXPECT_FLOAT_EQ(TrackingController::Median({3, 1, 2}), 2);
  // Sorted, the values are 1, 2, 3, 4, and index 4 / 2 = 2 holds 3; the two middle values are not
  // averaged. An empty list gives 0.
  EXPECT_FLOAT_EQ(TrackingController::Median({4, 1, 3, 2}), 3);
  EXPECT_FLOAT_EQ(TrackingController::Median({}), 0);
}
