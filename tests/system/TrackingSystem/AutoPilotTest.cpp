/*
 * Runs the autopilot detector, which makes up motion at a set speed, and checks that it sends one
 * record per whole second. The helpers start a detector whose records land in a capture, then
 * advance the world's clock and tick the detector by hand. Pausing, stopping and skipped seconds
 * are covered, and so is the editor object that feeds the speed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/TestWorld.h"
#include "system/Misc/EditorSpeedObject.h"
#include "system/TrackingSystem/MotionDetectors/AutoPilotMotionDetector.h"

using namespace qor;

namespace {
// Filled through a reference held by the detector's callback, so it has to outlive the ticks; the
// tests declare it before the detector.
struct Capture {
  std::vector<MotionData> records;
  std::vector<double> times;
};

std::shared_ptr<AutoPilotMotionDetector> MakeAutopilot(Capture& c, float kmh) {
  auto d = std::make_shared<AutoPilotMotionDetector>();
  d->Instantiate(
      [&c](const void*, const MotionEventArgs& e) {
        c.records.push_back(e.MotionData);
        c.times.push_back(platform::World::Current().clock().time);
      },
      nullptr);
  // Km/h to m/s: 8 becomes about 2.222.
  d->speed = kmh * AutoPilotMotionDetector::KMPH_TO_MPS_RATE;
  d->StartDetector(0);
  return d;
}

void Tick(platform::World& w, AutoPilotMotionDetector& d, int frames) {
  for (int i = 0; i < frames; ++i) {
    w.Frame(1.0f / 30);
    d.DetectionTick(w.clock().deltaTime, static_cast<float>(w.clock().realtimeSinceStartup));
  }
}
}  // namespace

TEST(AutoPilot, OneRecordPerWholeSecondWithinTwoPercent) {
  test::TestWorld w;
  Capture c;
  w->RunSeconds(2.5);  // a chapter starts some time after app start
  auto d = MakeAutopilot(c, 8);
  Tick(*w, *d, 30 * 10);
  ASSERT_EQ(c.records.size(), 10u) << "the first tick only arms";
  for (auto& r : c.records) {
    // 2.222 m less and plus 2 %, with a millimetre to spare for rounding.
    EXPECT_GE(r.Distance, 2.1778f - 1e-3f);
    EXPECT_LE(r.Distance, 2.2667f + 1e-3f);
    EXPECT_EQ(r.TimeDuration, 1);
    EXPECT_EQ(r.Steps, 0);
    EXPECT_FALSE(r.HasOsSpeed);
  }
  for (std::size_t i = 1; i < c.times.size(); ++i) EXPECT_NEAR(c.times[i] - c.times[i - 1], 1.0, 0.05);
}

TEST(AutoPilot, PausedSendsNothingAndStoppedStaysStopped) {
  test::TestWorld w;
  Capture c;
  auto d = MakeAutopilot(c, 8);
  // 1.5 s, enough to pass a whole second before the pause.
  Tick(*w, *d, 45);
  const auto before = c.records.size();
  d->PauseDetector();
  Tick(*w, *d, 90);
  EXPECT_EQ(c.records.size(), before);
  d->ResumeDetector();
  Tick(*w, *d, 60);
  EXPECT_GT(c.records.size(), before);
  d->StopDetector();
  d->ResumeDetector();  // no effect while stopped
  EXPECT_TRUE(d->stopped);
  const auto atStop = c.records.size();
  Tick(*w, *d, 60);
  EXPECT_EQ(c.records.size(), atStop);
  d->StartDetector(0);
  Tick(*w, *d, 60);
  EXPECT_GT(c.records.size(), atStop);
}

TEST(AutoPilot, SkippedSecondIsNotCaughtUp) {
  test::TestWorld w;
  Capture c;
  auto d = MakeAutopilot(c, 8);
  w->clock().time = 5.3;
  d->DetectionTick(0, 0);  // arms: the next record is due in second 6
  EXPECT_EQ(c.records.size(), 0u);
  w->clock().time = 6.2;
  d->DetectionTick(0, 0);
  w->clock().time = 8.1;  // second 7 skipped
  d->DetectionTick(0, 0);
  w->clock().time = 9.0;
  d->DetectionTick(0, 0);
  // Three ticks follow the arming but only two records come: the missed second brings no extra
  // one.
  EXPECT_EQ(c.records.size(), 2u);
}

TEST(EditorSpeedObject, SetsEightAndPassesChangesOnNextFrame) {
  test::TestWorld w;
  auto d = std::make_shared<AutoPilotMotionDetector>();
  auto& obj = w->scene().CreateObject("Editor Speed object");
  auto& s = obj.AddComponent<EditorSpeedObject>();
  s.SetAutoPilot(d);
  EXPECT_FLOAT_EQ(s.Speed, 8);
  EXPECT_NEAR(d->speed, 8 / 3.6f, 1e-4);
  s.Speed = 12;
  // Writing the field alone does nothing yet; the component hands it on in the next frame, as 12 /
  // 3.6 = 3.3333 m/s.
  EXPECT_NEAR(d->speed, 8 / 3.6f, 1e-4);
  w->RunFrames(1);
  EXPECT_NEAR(d->speed, 3.3333f, 1e-3);
}
