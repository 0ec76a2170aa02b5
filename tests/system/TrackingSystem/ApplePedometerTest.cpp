// The iOS pedometer bridge: the plugin's messages through the CoreMotionHandler into the
// iOS detector and the speed estimator, the indoor-run receiver, and the virtual pupil's
// iPhone against the distance it walked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/scene/NativeMessages.h"
#include "platform/sensors/VirtualPhone.h"
#include "support/TestWorld.h"
#include "system/TrackingSystem/IndoorRun.h"
#include "system/TrackingSystem/MotionDetectors/CoreMotionHandler.h"
#include "system/TrackingSystem/MotionDetectors/PedometerAppleMotionDetector.h"
#include "system/TrackingSystem/SpeedModes.h"
#include "system/TrackingSystem/TrackingSystem.h"

using namespace qor;
using platform::LogLevel;

namespace {

// Drives the detector by hand, without the tracking controller: a test sends plugin messages, runs
// frames and then reads the handler, the collected records and the log.
class ApplePedometerTest : public ::testing::Test {
 protected:
  // The message service is in place before the detector is instantiated, and the handler is
  // fetched only after that. A few frames run before the start, so the detector starts at a time
  // above zero.
  ApplePedometerTest() : w(platform::PlatformKind::IPhone), messages(w->services().Emplace<platform::NativeMessages>()) {
    d = std::make_shared<PedometerAppleMotionDetector>();
    d->Instantiate([this](const void*, const MotionEventArgs& e) { records.push_back(e.MotionData); },
                   [](const void*, const platform::EmptyEventArgs&) {});
    handler = d->Handler();
    Frames(0.1);
    d->StartDetector(Now());
  }
  float Now() { return static_cast<float>(w->clock().realtimeSinceStartup); }
  // The world's frame comes first, so the tick sees the clock already moved on. The 1e-6 keeps
  // rounding from adding a frame: 0.1 s gives three frames, not four.
  void Frames(double seconds) {
    for (double t = 0; t < seconds - 1e-6; t += 1 / 30.0) {
      w->Frame(1 / 30.0f);
      d->DetectionTick(1 / 30.0f, Now());
    }
  }
  // The tests run Frames after sending and before they check the effect. The object name picks the
  // receiver; the indoor-run test passes its own.
  void Send(const std::string& method, const std::string& param, const char* object = CoreMotionHandler::ObjectName) {
    messages.Send(object, method, param);
  }
  // rfind with position 0 matches only at the start of the text, so a prefix in the middle of a
  // line is not counted.
  int Warnings(const std::string& prefix) const {
    int n = 0;
    for (auto& m : w.logs)
      if (m.level == LogLevel::Warning && m.text.rfind(prefix, 0) == 0) ++n;
    return n;
  }

  // Declared before `messages`, which refers to a service inside this world: members are
  // initialised in declaration order.
  test::TestWorld w;
  platform::NativeMessages& messages;
  std::shared_ptr<PedometerAppleMotionDetector> d;
  // Not owned; it comes from the detector `d`, which the fixture keeps for the whole test.
  CoreMotionHandler* handler = nullptr;
  std::vector<MotionData> records;
};

}  // namespace

TEST_F(ApplePedometerTest, TheFirstUpdateIsTheBaselineAndTheNextOnesArePackets) {
  ASSERT_NE(handler, nullptr);
  EXPECT_TRUE(w.Logged("MT: Start Apple Motion"));
  EXPECT_TRUE(w.Logged("MT: CoreMotion is Started"));
  Send("StepCountReturned", "210");
  Send("DistanceUpdate", "100.0");
  Frames(1);
  EXPECT_TRUE(w.Logged("MT: DistanceUpdate rå-param fra native = '100.0'"));
  EXPECT_TRUE(records.empty());  // the reference only
  EXPECT_EQ(w.CountLogsStartingWith("[Apple] "), 0);
  Send("DistanceUpdate", "103.5");
  Frames(2);
  // 103.5 - 100.0: the plugin sends running totals, and the handler keeps the difference between
  // two of them.
  EXPECT_DOUBLE_EQ(handler->DistanceTraveled, 3.5);
  EXPECT_EQ(w.CountLogsStartingWith("[Apple] 3.5 m på 1.0 s | Apple-skridt 210 | egne skridt "), 1);
  ASSERT_FALSE(records.empty());
  EXPECT_FLOAT_EQ(records.front().Distance, 3.5f);  // the pedometer's own metres
  EXPECT_NEAR(records.front().TimeDuration, 1, 0.05);
  EXPECT_TRUE(records.front().HasOsSpeed);
  EXPECT_FLOAT_EQ(records.front().Steps, 210);
  EXPECT_DOUBLE_EQ(PedometerAppleMotionDetector::AppleRunMetres(), 3.5);
  // The estimator writes one such line for each record sent, so the two counts must agree.
  EXPECT_EQ(w.CountLogsStartingWith("[Fart] aktiv 3 |"), static_cast<int>(records.size()));
}

TEST_F(ApplePedometerTest, UpdatesCloserThanHalfASecondAreIgnored) {
  Send("DistanceUpdate", "100.0");
  Frames(1);
  Send("DistanceUpdate", "102.0");
  Frames(0.4);
  Send("DistanceUpdate", "104.0");  // 0.4 s after the last accepted one
  Frames(0.4);
  EXPECT_DOUBLE_EQ(handler->DistanceTraveled, 2.0);
  EXPECT_EQ(w.CountLogsStartingWith("[Apple] "), 1);
  Send("DistanceUpdate", "105.0");
  Frames(0.4);
  // 105 - 102 = 3. Had the ignored 104 moved the reference, this would be 1. The value is the
  // latest difference, not a sum, which would be 5.
  EXPECT_DOUBLE_EQ(handler->DistanceTraveled, 3.0);  // measured from the last accepted one
}

// Pace is in seconds per metre and is turned into a speed: 0.5 gives 2 m/s, 0.25 gives 4 m/s. The
// two halves are judged apart, so a bad pace leaves a good cadence standing, and -1 marks a value
// that can't be used. A pace of 0.02 would be 50 m/s; it is dropped without a warning, as is a
// negative cadence, while text that is no finite number warns once per message.
TEST_F(ApplePedometerTest, PaceAndCadenceMessages) {
  const struct {
    const char* param;
    float speed, cadence;
    bool warned;
  } cases[] = {
      {"0.02|1.8", -1, 1.8f, false}, {"0.5|2", 2, 2, false},     {"abc|1.8", -1, 1.8f, true},
      {"0.5|-1", 2, -1, false},      {"0,5|1,8", -1, -1, true},  {"1e400|2", -1, 2, true},
      {"0.25|nan", 4, -1, true},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so the warning count below belongs to this message alone.
    w.logs.clear();
    Send("PaceUpdate", c.param);
    Frames(0.05);
    EXPECT_FLOAT_EQ(handler->NativeSpeedMps, c.speed) << c.param;
    EXPECT_FLOAT_EQ(handler->NativeCadence, c.cadence) << c.param;
    EXPECT_EQ(Warnings("MT: PaceUpdate"), c.warned ? 1 : 0) << c.param;
    // The time is set even when both halves were unusable, as with "0,5|1,8".
    EXPECT_GT(handler->NativeSpeedTime, 0) << c.param;
  }
  // Without the separator nothing changes.
  Send("PaceUpdate", "0.5");
  Frames(0.05);
  // Still the 4 m/s from the last case of the table, "0.25|nan".
  EXPECT_FLOAT_EQ(handler->NativeSpeedMps, 4);
  EXPECT_TRUE(w.Logged("MT: PaceUpdate ignored: '0.5' is not pace|cadence"));
}

TEST_F(ApplePedometerTest, MalformedDistancesAreLoggedAndChangeNothing) {
  Send("DistanceUpdate", "100.0");
  Frames(1);
  // Comma decimals, trailing text, hex, double signs, non-finite, negative and absurdly large
  // values are all refused; the whole text has to be a plain number.
  const char* bad[] = {"abc", "", "3,5", "1e400", "nan", "inf", "-5", "1e300", "12;5", "+-3", "0x10", "1.0.0"};
  for (const char* param : bad) {
    const int before = Warnings("MT: DistanceUpdate ignored: ");
    Send("DistanceUpdate", param);
    // Longer than the half-second limit, so it is the text and not the timing that gets a message
    // refused.
    Frames(0.6);
    EXPECT_EQ(Warnings("MT: DistanceUpdate ignored: "), before + 1) << param;
    EXPECT_DOUBLE_EQ(handler->DistanceTraveled, 0) << param;
  }
  EXPECT_EQ(w.CountLogsStartingWith("[Apple] "), 0);
  // Spaces around the number are accepted. The reference is still 100, so none of the refused
  // messages moved it.
  Send("DistanceUpdate", " 104.25 ");
  Frames(0.6);
  EXPECT_DOUBLE_EQ(handler->DistanceTraveled, 4.25);
}

TEST_F(ApplePedometerTest, ADistanceThatGoesBackGivesNoNegativeMetres) {
  Send("DistanceUpdate", "110");
  Frames(1);
  Send("DistanceUpdate", "105");
  Frames(1);
  EXPECT_EQ(Warnings("MT: DistanceUpdate went back from 110 to 105 m"), 1);
  Send("DistanceUpdate", "107");
  Frames(2);
  // 107 - 105: the lower total became the new reference. Measured from the old 110 this would have
  // been -3.
  EXPECT_DOUBLE_EQ(handler->DistanceTraveled, 2);
  for (const auto& r : records) EXPECT_GE(r.Distance, 0);
  EXPECT_DOUBLE_EQ(PedometerAppleMotionDetector::AppleRunMetres(), 2);
}

TEST_F(ApplePedometerTest, AnImpossibleJumpIsRefusedAndAddsNoMetres) {
  Send("DistanceUpdate", "100");
  Frames(1);
  Send("DistanceUpdate", "103");
  Frames(1);
  Send("DistanceUpdate", "5000");  // 4897 m in a second
  Frames(2);
  EXPECT_EQ(Warnings("[Fart] Apple packet refused (impossible speed)"), 1);
  EXPECT_EQ(w.CountLogsStartingWith("[Apple] 4897.0 m på 1.0 s -- afvist"), 1);
  // Only the 3 m from 100 to 103 count; the refused packet adds nothing to the run's metres.
  EXPECT_DOUBLE_EQ(PedometerAppleMotionDetector::AppleRunMetres(), 3);
  // The records must agree with that total, and a refused packet must not leave a negative or
  // non-finite speed in them.
  double sent = 0;
  for (const auto& r : records) {
    sent += r.Distance;
    EXPECT_TRUE(std::isfinite(r.OsSpeed) && r.OsSpeed >= 0);
  }
  EXPECT_DOUBLE_EQ(sent, 3);
}

// The handler carries over from case to case: after "12" each refused text must leave 12 standing,
// until "40" replaces it.
TEST_F(ApplePedometerTest, StepCountsAndAvailability) {
  const struct {
    const char* param;
    int steps;
  } cases[] = {{"12", 12}, {"12.5", 12}, {"-3", 12}, {"abc", 12}, {"99999999999", 12}, {"", 12}, {"40", 40}};
  for (const auto& c : cases) {
    Send("StepCountReturned", c.param);
    Frames(0.05);
    EXPECT_EQ(handler->StepsTaken, c.steps) << c.param;
  }
  // Five refusals, so "12.5" is one of them: it is rejected, not cut down to 12, though the step
  // count alone can't show that.
  EXPECT_EQ(Warnings("MT: StepCountReturned ignored: "), 5);

  EXPECT_FLOAT_EQ(d->OverallQuality(), 1);
  Send("IsDistanceAvailableReturned", "false");
  Frames(0.05);
  EXPECT_TRUE(w.Logged("Is distance available? : false, would distance at this point be normally handled? False"));
  // Without distance the detector rates itself 0 for both uses, and a later "true" brings the
  // overall rating back to 1.
  EXPECT_FLOAT_EQ(d->OverallQuality(), 0);
  EXPECT_FLOAT_EQ(d->ChallengeQuality(), 0);
  EXPECT_FLOAT_EQ(handler->LatestTimeStamp, -1);
  Send("IsDistanceAvailableReturned", "true");
  Frames(0.05);
  EXPECT_FLOAT_EQ(d->OverallQuality(), 1);

  Send("ErrorOnStart", "denied");
  Send("DistanceReturned", "12");
  Frames(0.05);
  EXPECT_TRUE(w.Logged("An error occured while starting pedometer plugin!"));
  EXPECT_EQ(w.CountLogsStartingWith("Native: "), 0);  // both taken
}

TEST_F(ApplePedometerTest, PauseResumeAndStop) {
  Send("DistanceUpdate", "50");
  Frames(1);
  d->PauseDetector();
  EXPECT_TRUE(w.Logged("MT: Pause Apple Motion"));
  EXPECT_TRUE(w.Logged("MT: CoreMotion is Stopped"));
  d->ResumeDetector();
  EXPECT_TRUE(w.Logged("MT: Resume Apple Motion"));
  // After a resume the next new stamp is a reference again, and the baseline stays.
  Send("DistanceUpdate", "56");
  Frames(1);
  // The 6 m from 50 to 56 span the pause: the handler shows them as its difference, but no packet
  // is made of them. The next message gives the first packet, 58 - 56 = 2 m.
  EXPECT_EQ(w.CountLogsStartingWith("[Apple] "), 0);
  EXPECT_DOUBLE_EQ(handler->DistanceTraveled, 6);
  Send("DistanceUpdate", "58");
  Frames(1);
  EXPECT_EQ(w.CountLogsStartingWith("[Apple] 2.0 m"), 1);
  d->StopDetector();
  EXPECT_TRUE(w.Logged("MT: Stop Apple Motion"));
}

// Each HKData message is kind|value|start|end, with the times in seconds. The receiver is an
// object of its own in the scene, so the messages go to its name and not to the handler's.
TEST_F(ApplePedometerTest, IndoorRunData) {
  // Checked before any message, since the first HKState replaces this text.
  EXPECT_EQ(IndoorRun::values().State, "ikke i dette build");
  ASSERT_NE(w->scene().Find(IndoorRun::ObjectName), nullptr);
  const std::string object = IndoorRun::ObjectName;
  Send("HKState", "running", object.c_str());
  Send("HKData", "distance|10|1700000000|1700000002", object.c_str());
  Send("HKData", "distance|14.5|1700000002|1700000004.25", object.c_str());
  Send("HKData", "steps|812|1700000000|1700000004", object.c_str());
  Send("HKData", "speed|2.5|1700000000|1700000004", object.c_str());
  Send("HKData", "stride|0.8123|1700000000|1700000004", object.c_str());
  Send("HKData", "heartrate|120|1700000000|1700000004", object.c_str());
  Frames(0.05);
  const auto& v = IndoorRun::values();
  EXPECT_TRUE(IndoorRun::Running());
  EXPECT_TRUE(w.Logged("[IndoorRun] tilstand: running"));
  // Six HKData messages, the heart rate among them although it sets none of the values checked
  // here; HKState is not counted.
  EXPECT_EQ(v.Deliveries, 6);
  EXPECT_DOUBLE_EQ(v.DistanceM, 14.5);
  EXPECT_EQ(v.Steps, 812);
  EXPECT_FLOAT_EQ(v.SpeedMps, 2.5f);
  EXPECT_FLOAT_EQ(v.StrideM, 0.8123f);
  // Only the shape of the clock time is checked, not its value.
  const std::regex clock(R"(\d\d:\d\d:\d\d\.\d)");
  auto logged = [&](const std::string& start) {
    for (auto& m : w.logs)
      if (m.text.rfind(start, 0) == 0 && std::regex_match(m.text.substr(start.size()), clock)) return true;
    return false;
  };
  // The first distance counts as a gain of its full 10 m in the log, the second as 14.5 - 10 = 4.5
  // m.
  EXPECT_TRUE(logged("[IndoorRun] distance 10.0 m (+10.0) | interval 2.0 s, slut "));
  // The interval is 2.25 s and is expected as 2.3, with the half rounded up.
  EXPECT_TRUE(logged("[IndoorRun] distance 14.5 m (+4.5) | interval 2.3 s, slut "));
  EXPECT_TRUE(logged("[IndoorRun] skridt 812 | interval 4.0 s, slut "));
  // 2.5 m/s times 3.6 is 9.0 km/h.
  EXPECT_TRUE(logged("[IndoorRun] fart 9.0 km/t | interval 4.0 s, slut "));
  EXPECT_TRUE(logged("[IndoorRun] skridtlængde 0.81 m | interval 4.0 s, slut "));
  EXPECT_EQ(SpeedModes::state().packetsHK.size(), 1u);  // the first distance only set the marks

  // Too few fields, a value or time that is no number, a value or end time far out of range, the
  // wrong separator and an empty text. Each one warns once, and neither the delivery count nor the
  // distance moves.
  const char* bad[] = {"distance|20|1700000000", "distance|abc|1|2", "distance|5|x|2", "distance|1e300|1|2",
                       "speed|3|1|1e30",         "distance;20;1;2",  "",               "steps|nan|1|2"};
  for (const char* msg : bad) Send("HKData", msg, object.c_str());
  Frames(0.05);
  EXPECT_EQ(IndoorRun::values().Deliveries, 6);
  EXPECT_EQ(Warnings("[IndoorRun] ignored: "), 8);
  EXPECT_DOUBLE_EQ(IndoorRun::values().DistanceM, 14.5);
}

// Ten minutes of the virtual pupil with an iPhone whose pedometer reports late and unevenly:
// each packet mode's speed summed over the frames against the distance the walker walked.
// This measures the walker model and its pedometer stand-in, not real phones.
TEST(ApplePedometerWalk, PacketModesAgainstTheWalkedDistance) {
  const double kmhs[] = {4, 6, 8};
  for (double kmh : kmhs) {
    test::TestWorld w(platform::PlatformKind::IPhone);
    platform::VirtualPhoneOptions options;
    options.iPhonePedometer = true;
    // The installed phone moves with the world's frames, so the loop below neither advances the
    // walker nor flushes sensors itself.
    auto& phone = platform::VirtualPhone::Install(*w, platform::PupilScript::Steady(kmh), options);
    double tracked = 0;
    TrackingSystem::Instantiate([&tracked](const void*, const TrackingEventArgs& e) { tracked += e.TrackingData.Distance; });
    TrackingSystem::AddMotionDetector(std::make_shared<PedometerAppleMotionDetector>());
    w->Frame(1 / 30.0f);
    TrackingSystem::StartTracking();
    const double start = phone.walker().DistanceM();
    // Modes are numbered from 1, so the array has one extra place and index 0 stays zero.
    double modes[SpeedModes::Count + 1] = {};
    for (int i = 0; i < 30 * 600; ++i) {
      w->Frame(1 / 30.0f);
      // Speed in m/s times the frame's 1/30 s gives metres: at 6 km/h about 0.056 m a frame, or
      // 1000 m over the 18000 frames.
      for (int m = 1; m <= SpeedModes::Count; ++m) modes[m] += SpeedModes::SpeedOf(m) / 30.0;
    }
    TrackingSystem::StopTracking();
    const double walked = phone.walker().DistanceM() - start;
    std::string line;
    for (int m = 1; m <= SpeedModes::Count; ++m) {
      const double errorPct = 100 * (modes[m] - walked) / walked;
      char item[64];
      std::snprintf(item, sizeof item, " %d:%+.1f%%", m, errorPct);
      line += item;
      // Every mode has to stay within 8 % of the walked distance; the tracked and pedometer metres
      // are only printed.
      EXPECT_LT(std::fabs(errorPct), 8) << kmh << " km/h, mode " << m;
    }
    std::printf("[ figures  ] iPhone walker model %.0f km/h: walked %.1f m, pedometer %.1f m, tracked %.1f m; modes%s\n",
                kmh, walked, phone.pedometer()->ReportedM(), tracked, line.c_str());
    // Late and uneven packets must not be mistaken for impossible speeds.
    EXPECT_EQ(w.CountLogsStartingWith("[Fart] Apple packet refused"), 0) << kmh;
  }
}
