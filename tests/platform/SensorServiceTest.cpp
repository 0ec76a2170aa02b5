/*
 * Checks how posted step readings reach registered listeners, and when they must not. A test
 * registers a Recorder for a sensor obtained from the same service, posts readings and calls
 * Flush, after which the recorded events can be compared. Delivery runs on a thread of the service
 * by default, or inside Flush on the calling thread in Inline mode. Permissions decides whether
 * step readings come through, and its answer can be refused, delayed or withheld.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sensors/Permissions.h"
#include "platform/sensors/SensorService.h"
#include "platform/sensors/SensorServiceError.h"

using namespace qor::platform;

namespace {

const char* kPerm = "android.permission.ACTIVITY_RECOGNITION";

// Keeps type, first value and thread of each event. The lock is there because the callback may run
// on the service's thread; the tests read the vectors without it, so they must call Flush first.
struct Recorder : SensorEventListener {
  std::mutex m;
  std::vector<std::pair<int, float>> events;
  std::vector<std::thread::id> threads;
  void OnSensorChanged(const SensorEvent& e) override {
    std::lock_guard lock(m);
    events.emplace_back(e.sensor->type, e.values[0]);
    threads.push_back(std::this_thread::get_id());
  }
};

}  // namespace

TEST(SensorService, PhoneWithoutStepSensorsHasNoDefaultSensors) {
  SensorService none(nullptr, false, false);
  EXPECT_EQ(none.GetDefaultSensor(SensorService::TypeStepCounter), nullptr);
  EXPECT_EQ(none.GetDefaultSensor(SensorService::TypeStepDetector), nullptr);
  Recorder r;
  // A null sensor, which is what a failed lookup returns, is refused with false rather than an
  // exception.
  EXPECT_FALSE(none.RegisterListener(&r, nullptr, 0, 0));

  SensorService both;
  const Sensor* c = both.GetDefaultSensor(19);
  const Sensor* d = both.GetDefaultSensor(18);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(c->type, 19);
  EXPECT_EQ(d->type, 18);
  // A sensor of another service is refused.
  EXPECT_FALSE(none.RegisterListener(&r, c, 0, 0));
}

TEST(SensorService, DeliversInOrderOnItsOwnThreadAndCounterReportsTotalOnRegistration) {
  SensorService s;
  // The remembered total becomes the counter listener's first event on registration, hence 51
  // events for 50 later posts.
  s.PostStepCounter(15000, 1);  // before anyone listens: only remembered
  Recorder counter, detector;
  ASSERT_TRUE(s.RegisterListener(&counter, s.GetDefaultSensor(19), 0, 0));
  ASSERT_TRUE(s.RegisterListener(&detector, s.GetDefaultSensor(18), 0, 0));
  for (int i = 1; i <= 50; ++i) {
    s.PostStepDetector(i);
    s.PostStepCounter(15000 + i, i);
  }
  // Waits for the delivery thread to hand over what was posted; without it the counts below would
  // race with that thread.
  s.Flush();
  ASSERT_EQ(counter.events.size(), 51u);
  EXPECT_FLOAT_EQ(counter.events.front().second, 15000);
  for (std::size_t i = 1; i < counter.events.size(); ++i)
    EXPECT_FLOAT_EQ(counter.events[i].second, 15000 + static_cast<float>(i));
  EXPECT_EQ(detector.events.size(), 50u);
  for (auto id : counter.threads) EXPECT_NE(id, std::this_thread::get_id());
  EXPECT_EQ(s.RegisteredCount(19), 1);
}

TEST(SensorService, InlineDeliveryHandsTheSameReadingsOverInFlushOnTheCallingThread) {
  SensorService s(nullptr, true, true, SensorService::Delivery::Inline);
  s.PostStepCounter(15000, 1);
  Recorder counter, detector;
  ASSERT_TRUE(s.RegisterListener(&counter, s.GetDefaultSensor(19), 0, 0));
  ASSERT_TRUE(s.RegisterListener(&detector, s.GetDefaultSensor(18), 0, 0));
  for (int i = 1; i <= 3; ++i) {
    s.PostStepDetector(i);
    s.PostStepCounter(15000 + i, i);
  }
  EXPECT_TRUE(counter.events.empty()) << "nothing is handed over before Flush";
  s.Flush();
  EXPECT_EQ(counter.events, (std::vector<std::pair<int, float>>{{19, 15000}, {19, 15001}, {19, 15002}, {19, 15003}}));
  // A detector event carries the value 1 for each step; the number passed to PostStepDetector does
  // not show up as the value.
  EXPECT_EQ(detector.events, (std::vector<std::pair<int, float>>{{18, 1}, {18, 1}, {18, 1}}));
  for (auto id : counter.threads) EXPECT_EQ(id, std::this_thread::get_id());
  // Four counter events, including the remembered 15000, plus three detector events.
  EXPECT_EQ(s.DeliveredCount(), 7);
  s.UnregisterListener(&detector);
  s.PostStepDetector(9);
  s.Flush();
  EXPECT_EQ(detector.events.size(), 3u);
}

TEST(SensorService, NoCallbackAfterUnregisterReturns) {
  SensorService s;
  struct Slow : SensorEventListener {
    std::atomic<bool> gone{false};
    std::atomic<int> lateCalls{0};
    void OnSensorChanged(const SensorEvent&) override {
      // Slows delivery so that 200 events need at least 10 ms, which normally leaves many still
      // queued when the listener is removed after about 2 ms.
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      // Tested after the sleep, so a callback still running when UnregisterListener returns is
      // caught as well, not just one that starts later.
      if (gone.load()) lateCalls.fetch_add(1);
    }
  } l;
  ASSERT_TRUE(s.RegisterListener(&l, s.GetDefaultSensor(18), 0, 0));
  for (int i = 0; i < 200; ++i) s.PostStepDetector(i);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  s.UnregisterListener(&l);
  l.gone.store(true);
  for (int i = 0; i < 50; ++i) s.PostStepDetector(i);
  s.Flush();
  EXPECT_EQ(l.lateCalls.load(), 0);
  EXPECT_EQ(s.RegisteredCount(18), 0);
}

TEST(SensorService, StepSensorsStaySilentWithoutThePermission) {
  Permissions p;
  p.answer = Permissions::Answer::Refuse;
  SensorService s(&p);
  Recorder r;
  ASSERT_TRUE(s.RegisterListener(&r, s.GetDefaultSensor(18), 0, 0));  // registration works
  p.Request(kPerm);
  EXPECT_FALSE(p.IsGranted(kPerm));
  // A reading posted without the permission is lost, not held back: after the grant only the
  // second post arrives, giving one event.
  s.PostStepDetector(1);
  s.Flush();
  EXPECT_TRUE(r.events.empty());
  p.Grant(kPerm);
  s.PostStepDetector(2);
  s.Flush();
  EXPECT_EQ(r.events.size(), 1u);
}

TEST(SensorService, FaultsThrowOrRefuse) {
  SensorService s;
  Recorder r;
  const Sensor* d = s.GetDefaultSensor(18);
  // The refuse switch makes registration return false, while the throw switches raise
  // SensorServiceError. Each call is tested with its own switch, and the throw switches stay on
  // once set.
  s.refuseRegistration = true;
  EXPECT_FALSE(s.RegisterListener(&r, d, 0, 0));
  s.refuseRegistration = false;
  s.throwOnRegister = true;
  EXPECT_THROW(s.RegisterListener(&r, d, 0, 0), SensorServiceError);
  s.throwOnLookup = true;
  EXPECT_THROW(s.GetDefaultSensor(18), SensorServiceError);
  s.throwOnUnregister = true;
  EXPECT_THROW(s.UnregisterListener(&r), SensorServiceError);
}

TEST(Permissions, AnswerComesAfterTheDelayOnTheGivenClock) {
  double now = 0;
  Permissions p;
  p.SetClock([&now] { return now; });
  p.answerDelayS = 2;
  EXPECT_FALSE(p.IsGranted(kPerm));
  p.Request(kPerm);
  now = 1.9;
  EXPECT_FALSE(p.IsGranted(kPerm));
  // The delay is inclusive: asked at 0 with a delay of 2, the permission is still missing at 1.9
  // and granted at exactly 2.0.
  now = 2.0;
  EXPECT_TRUE(p.IsGranted(kPerm));

  Permissions never;
  never.answer = Permissions::Answer::Never;
  never.Request(kPerm);
  EXPECT_FALSE(never.IsGranted(kPerm));
  // The request is counted even though no answer follows.
  EXPECT_EQ(never.requestCount(), 1);
}
