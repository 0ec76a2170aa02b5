// The iPhone's pedometer stand-in: distance reports late and at uneven gaps, from the walker's
// true distance.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/NativeMessages.h"
#include "platform/sensors/VirtualPedometer.h"
#include "platform/sensors/VirtualPhone.h"
#include "support/TestWorld.h"

using namespace qor;

namespace {

// Records native messages in order of arrival, stamped with the walker's own time so they can be
// compared with the distance samples.
class Plugin : public platform::Component, public platform::NativeMessageReceiver {
 public:
  struct Got {
    double time;  // walker time when delivered
    std::string method, param;
  };
  std::vector<Got> got;
  // Must be set before the first frame, because OnNativeMessage reads the time through it without
  // a check.
  const platform::Walker* walker = nullptr;
  bool OnNativeMessage(const std::string& method, const std::string& param) override {
    got.push_back({walker->TimeS(), method, param});
    return true;
  }
};

}  // namespace

TEST(VirtualPedometer, ReportsLateAndUnevenlyWhatTheWalkerWalked) {
  test::TestWorld w(platform::PlatformKind::IPhone);
  platform::VirtualPhoneOptions options;
  options.iPhonePedometer = true;
  auto& phone = platform::VirtualPhone::Install(*w, platform::PupilScript::Steady(6), options);
  auto& plugin = w->scene().CreateObject("CoreMotionHandler").AddComponent<Plugin>();
  plugin.walker = &phone.walker();
  std::vector<std::pair<double, double>> truth;  // walker time, true distance
  // 9000 frames of 1/30 s make 300 s, with one sample of the true distance after each frame.
  for (int i = 0; i < 30 * 300; ++i) {
    w->Frame(1 / 30.0f);
    truth.emplace_back(phone.walker().TimeS(), phone.walker().DistanceM());
  }
  // Gives the last sample at or before t, and 0 for a time before the first sample.
  auto trueAt = [&](double t) {
    double d = 0;
    for (const auto& [time, metres] : truth)
      if (time <= t) d = metres;
    return d;
  };
  ASSERT_FALSE(plugin.got.empty());
  EXPECT_EQ(plugin.got.front().method, "IsDistanceAvailableReturned");
  EXPECT_EQ(plugin.got.front().param, "true");
  std::vector<double> times, metres;
  for (const auto& g : plugin.got)
    if (g.method == "DistanceUpdate") {
      times.push_back(g.time);
      metres.push_back(std::stod(g.param));
    }
  // More than 80 reports in 300 s puts the average gap below 3.75 s.
  ASSERT_GT(times.size(), 80u);
  EXPECT_EQ(static_cast<int>(times.size()), phone.pedometer()->Reports());
  double longest = 0, shortest = 1e9;
  for (std::size_t i = 1; i < times.size(); ++i) {
    const double gap = times[i] - times[i - 1];
    longest = std::max(longest, gap);
    shortest = std::min(shortest, gap);
    EXPECT_GE(metres[i], metres[i - 1]) << i;  // a cumulative total
  }
  // Deliveries fall on frames, so a gap may look shorter by one frame, 0.033 s; 0.04 covers that.
  EXPECT_GE(shortest, 1.5 - 0.04);
  EXPECT_GT(longest, 3.5);  // some reports are skipped
  // Allows three of the longest steps in a row, 10.5 s, plus slack.
  EXPECT_LT(longest, 3 * 3.5 + 0.1);
  for (std::size_t i = 0; i < times.size(); ++i) {
    // Between the walked distance 8 s and 5 s before the delivery (one frame of slack).
    EXPECT_LE(metres[i], trueAt(times[i] - 5 + 0.04) + 0.01) << i;
    // A report delivered at 100 s may not be below the distance at 91.9 s nor above that at 95.04
    // s, each with 1 cm of tolerance.
    EXPECT_GE(metres[i], trueAt(times[i] - 8 - 0.1) - 0.01) << i;
  }
  // The tolerance is about 14.4 + 5.8 = 20.3 m, since the last report lags behind the walker.
  EXPECT_NEAR(phone.pedometer()->ReportedM(), phone.walker().DistanceM(), 6.5 / 3.6 * 8 + 3.5 / 3.6 * 6);
}
