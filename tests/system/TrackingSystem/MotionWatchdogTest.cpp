// The motion watchdog on the app's background runner, with the virtual pupil walking and the
// phone's sensors feeding the tracking: a phone that counts no steps gets the settings prompt
// once per run, a phone that counts them never does; the distance rule, the 45 s wait and the
// pauses; the settings page; and the delayed chapter start.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/sensors/VirtualPhone.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/UrlOpener.h"
#include "support/ScreenWorld.h"
#include "system/ClassSystem/QorRun.h"
#include "system/ClassSystem/QorRunner.h"
#include "system/Shared/PauseQuery.h"
#include "system/TrackingSystem/MotionCheck.h"
#include "system/TrackingSystem/MotionDetectors/PedometerAndroidMotionDetector.h"
#include "system/TrackingSystem/MotionDetectors/PedometerAppleMotionDetector.h"
#include "system/TrackingSystem/SpeedModes.h"
#include "system/TrackingSystem/TrackingSystem.h"

namespace qor::test {
namespace {

// Opens nothing: it notes the address and reports success, so a test can see what would have been
// opened.
class RecordingOpener : public platform::UrlOpener {
 public:
  bool Open(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  std::vector<std::string> opened;
};

// IPhoneWithoutPedometer still has its motion sensors, so the app finds its own steps while no
// distance arrives.
enum class Phone { Android, IPhone, IPhoneWithoutPedometer };

struct WatchWorld : ScreenWorld {
  // The virtual pupil walks at 5 km/h with the phone in the pocket. An Android phone counts
  // with its step sensors; an iPhone with its pedometer, whose distance messages never come
  // when the motion permission is off. The tracked distance reaches the run as in the app.
  explicit WatchWorld(Phone kind)
      : ScreenWorld(false, kind == Phone::Android ? platform::PlatformKind::Android : platform::PlatformKind::IPhone) {
    // The app is started and its opening prompts are answered first, so a prompt seen later comes
    // from the test itself.
    StartUp();
    ConfirmPrompts();
    Settle();
    // The service list takes ownership of its opener, so it gets a forwarder while the recorder
    // stays a member that the tests can read.
    world->services().Set<platform::UrlOpener>(std::make_unique<ForwardingOpener>(recorder));
    platform::VirtualPhoneOptions o;
    o.permissionAnswerS = 0;
    o.iPhonePedometer = kind == Phone::IPhone;
    phone = &platform::VirtualPhone::Install(*world, platform::PupilScript::Steady(5), o);
    phone->permissions().Grant("android.permission.ACTIVITY_RECOGNITION");
    TrackingSystem::Instantiate([this](const void*, const TrackingEventArgs& e) { tracked += e.TrackingData.Distance; });
    if (kind == Phone::Android) TrackingSystem::AddMotionDetector(std::make_shared<PedometerAndroidMotionDetector>());
    else TrackingSystem::AddMotionDetector(std::make_shared<PedometerAppleMotionDetector>());
    world->RunFrames(1);
    TrackingSystem::StartTracking();
    QorRun::Begin("qor-1807", 1, 1);
  }
  // The tracking is static and its callback holds `this`; it is stopped here, before the members
  // it writes to are destroyed.
  ~WatchWorld() { TrackingSystem::StopTracking(); }

  struct ForwardingOpener : platform::UrlOpener {
    explicit ForwardingOpener(RecordingOpener& to) : target(to) {}
    bool Open(const std::string& url) override { return target.Open(url); }
    RecordingOpener& target;
  };

  // Null when the runner carries no watchdog, which the first test checks.
  MotionWatchdog* Watchdog() { return QorRunner::Instance().gameObject().GetComponent<MotionWatchdog>(); }
  // Reads through choiceGUI without a null check, so call it only once a choice prompt is known to
  // be up.
  std::string ShownDescription() {
    auto& c = PromptSystem::Instance();
    return Comp<platform::Text>(c.choiceGUI->gameObject().name() + "_Text")->text;
  }
  // The title tells the motion question from any other choice prompt. The pointer is tested first,
  // as there may be no prompt yet.
  bool MotionPromptShown() {
    auto& c = PromptSystem::Instance();
    return c.choiceGUI && c.choiceGUI->Showing() &&
           Comp<platform::Text>(c.choiceGUI->gameObject().name() + "_Title")->text == MotionCheck::Title;
  }
  RecordingOpener recorder;
  platform::VirtualPhone* phone = nullptr;
  double tracked = 0;
};

// Searches inside the line because it begins with figures that differ from run to run.
int MotionWarnings(TestWorld& w) {
  int n = 0;
  for (auto& m : w.logs)
    if (m.level == platform::LogLevel::Warning && m.text.find("m counted -- the phone gives no steps.") != std::string::npos)
      ++n;
  return n;
}

TEST(MotionWatchdog, APhoneThatCountsNoStepsIsToldOnceAndCanOpenTheSettings) {
  WatchWorld w(Phone::IPhoneWithoutPedometer);
  ASSERT_TRUE(w.Watchdog()) << "the watchdog rides on the background runner";
  // The 45 s count from the moment enough own steps are found, not from the start of the run. At
  // 40 s the steps are there but the wait can't be over; at 70 s it is.
  w.world->RunSeconds(40);
  EXPECT_GE(SpeedModes::OwnSteps(), MotionWatchdog::MinOwnSteps) << "the pupil walks";
  EXPECT_LT(QorRun::DistanceM(), MotionWatchdog::MinMetres);
  EXPECT_FALSE(w.MotionPromptShown()) << "not before 45 s of moving";
  w.world->RunSeconds(30);
  ASSERT_TRUE(w.MotionPromptShown());
  EXPECT_EQ(w.ShownDescription(), MotionCheck::IosHelp);
  EXPECT_EQ(MotionWarnings(w.world), 1);
  int logged = 0;
  for (auto& m : w.world.logs) {
    std::smatch match;
    // The whole line must match, with exactly 0 m: no distance may have reached the run.
    if (std::regex_match(m.text, match, std::regex(R"(\[QOR\] (\d+) own steps, 0 m counted -- the phone gives no steps\.)"))) {
      EXPECT_GE(std::stoi(match[1]), MotionWatchdog::MinOwnSteps);
      ++logged;
    }
  }
  EXPECT_EQ(logged, 1);
  PromptSystem::Instance().choiceGUI->Confirmed();
  ASSERT_EQ(w.recorder.opened.size(), 1u);
  EXPECT_EQ(w.recorder.opened[0], "app-settings:");
  w.world->RunSeconds(120);
  EXPECT_FALSE(w.MotionPromptShown()) << "once per run";
  EXPECT_EQ(MotionWarnings(w.world), 1);

  // A new run is watched anew; declining leaves it alone.
  QorRun::End(false);
  // Two frames pass with no run at all before the second one begins.
  w.world->RunFrames(2);
  QorRun::Begin("qor-1807", 2, 1);
  w.world->RunSeconds(100);
  ASSERT_TRUE(w.MotionPromptShown());
  PromptSystem::Instance().choiceGUI->Declined();
  // Still the one page from the first run: declining opens nothing, though the second warning is
  // logged.
  EXPECT_EQ(w.recorder.opened.size(), 1u);
  EXPECT_EQ(MotionWarnings(w.world), 2);
}

class MotionWatchdogCounting : public ::testing::TestWithParam<Phone> {};

TEST_P(MotionWatchdogCounting, APhoneThatCountsItsStepsIsNeverAsked) {
  WatchWorld w(GetParam());
  // At 5 km/h this is about 208 m, far above the 50 m asked for below and long past the 45 s wait.
  w.world->RunSeconds(150);
  EXPECT_GT(QorRun::DistanceM(), 50);
  EXPECT_GE(SpeedModes::OwnSteps(), MotionWatchdog::MinOwnSteps);
  EXPECT_FALSE(w.MotionPromptShown());
  EXPECT_EQ(MotionWarnings(w.world), 0);
  // The flag means that the run has been judged, not that a warning was shown: it is set here
  // although none was.
  EXPECT_TRUE(w.Watchdog()->warned) << "the run is settled";
}

INSTANTIATE_TEST_SUITE_P(Phones, MotionWatchdogCounting, ::testing::Values(Phone::Android, Phone::IPhone));

// The distance rule, with the run's distance set by hand on a phone that counts none itself.
struct DistanceCase {
  float metres;
  bool warns;
};
class MotionWatchdogDistance : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(MotionWatchdogDistance, FortyOwnStepsWithTooLittleDistanceWarnAfterTheWait) {
  WatchWorld w(Phone::IPhoneWithoutPedometer);
  QorRun::SetTotals(GetParam().metres, 0, 0);
  w.world->RunSeconds(120);
  // The figure set by hand must be untouched, or the case would be testing the phone's distance
  // instead.
  EXPECT_FLOAT_EQ(static_cast<float>(QorRun::DistanceM()), GetParam().metres) << "no distance of the phone's";
  EXPECT_EQ(w.MotionPromptShown(), GetParam().warns);
  EXPECT_EQ(MotionWarnings(w.world), GetParam().warns ? 1 : 0);
  // Back at 0 m even the 5 m and 80 m runs would look like a phone without steps, yet no new
  // warning may come once the run is settled.
  QorRun::SetTotals(0, 0, 0);  // counting stops: a settled run stays silent
  w.world->RunSeconds(120);
  EXPECT_EQ(MotionWarnings(w.world), GetParam().warns ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Metres, MotionWatchdogDistance,
                         ::testing::Values(DistanceCase{0, true}, DistanceCase{4.9f, true}, DistanceCase{5, false},
                                           DistanceCase{80, false}));

TEST(MotionWatchdog, OnAndroidTheHelpNamesThePermissionAndOpensTheAppDetails) {
  WatchWorld w(Phone::IPhoneWithoutPedometer);
  // Only the reported platform changes, after the set-up: the phone still counts nothing, while
  // the help text and the settings address follow the platform.
  w.world->services().Find<platform::DeviceInfo>()->platform = platform::PlatformKind::Android;
  w.world->RunSeconds(100);
  ASSERT_TRUE(w.MotionPromptShown());
  EXPECT_EQ(w.ShownDescription(), MotionCheck::AndroidHelp);
  PromptSystem::Instance().choiceGUI->Confirmed();
  EXPECT_EQ(w.recorder.opened, std::vector<std::string>{"package:dk.qorvana.app#Intent;action=android.settings."
                                                         "APPLICATION_DETAILS_SETTINGS;launchFlags=0x10000000;end"});
}

TEST(MotionWatchdog, APauseRestartsTheWait) {
  WatchWorld w(Phone::IPhoneWithoutPedometer);
  // The query is given the addresses of these two locals, and a token that goes out of scope
  // together with them.
  bool paused = false, manual = false;
  auto alive = std::make_shared<int>(0);
  PauseQuery::Attach(&paused, &manual, alive);
  // Moving: the wait begins once the own steps reach 40.
  ASSERT_TRUE(w.world->RunUntil([&] { return w.Watchdog()->movingSince >= 0; }, 60));
  w.world->RunSeconds(30);
  manual = true;
  w.world->RunSeconds(5);
  // Negative means that no wait is running; the pause has thrown away the 30 s already waited.
  EXPECT_LT(w.Watchdog()->movingSince, 0);
  manual = false;
  w.world->RunSeconds(40);
  // 30 + 40 s of moving would be past 45 s if the time before the pause still counted. After 10 s
  // more the new wait alone is long enough.
  EXPECT_FALSE(w.MotionPromptShown()) << "the wait began again after the pause";
  w.world->RunSeconds(10);
  EXPECT_TRUE(w.MotionPromptShown());
}

TEST(MotionWatchdog, APauseThroughoutNeverWarns) {
  WatchWorld w(Phone::IPhoneWithoutPedometer);
  bool paused = true, manual = false;
  auto alive = std::make_shared<int>(0);
  PauseQuery::Attach(&paused, &manual, alive);
  w.world->RunSeconds(200);
  // Own steps go on being counted during the pause, so it is the pause and not a lack of steps
  // that keeps the watchdog silent.
  EXPECT_GE(SpeedModes::OwnSteps(), 100);
  EXPECT_FALSE(w.MotionPromptShown());
  EXPECT_EQ(MotionWarnings(w.world), 0);
}

TEST(MotionWatchdog, AnotherPromptOnScreenDelaysTheQuestionUntilItIsAnswered) {
  WatchWorld w(Phone::IPhoneWithoutPedometer);
  ASSERT_TRUE(PromptSystem::Warn("Noget andet", "En anden besked, der står åben."));
  w.world->RunSeconds(100);
  // The warning is logged on time; only the question waits for the screen to be free.
  EXPECT_EQ(MotionWarnings(w.world), 1);
  EXPECT_FALSE(w.MotionPromptShown());
  PromptSystem::Instance().warningGUI->Confirmed();
  w.world->RunFrames(2);
  EXPECT_TRUE(w.MotionPromptShown());
}

TEST(MotionCheck, AChapterStartsAtOnceOrAfterItsDelayInRealTime) {
  ScreenWorld w;
  int started = 0;
  // A delay of 0 calls the function before returning, without needing a frame.
  MotionCheck::BeforeChapterStart([&] { ++started; }, 0);
  EXPECT_EQ(started, 1) << "in the same frame";
  // Tells the clocks apart: at a tenth of the speed, 0.7 s on the game clock would take 7 s, while
  // the start is expected between 0.6 and 0.8 s.
  w.world->clock().timeScale = 0.1f;
  MotionCheck::BeforeChapterStart([&] { ++started; }, 0.7f);
  w.world->RunSeconds(0.6);
  EXPECT_EQ(started, 1);
  w.world->RunSeconds(0.2);
  EXPECT_EQ(started, 2) << "0.7 s of real time, whatever the game clock does";
  w.world->clock().timeScale = 1;
}

TEST(MotionCheck, TheSettingsPageOutsideAndroidIsTheAppSettingsLink) {
  ScreenWorld w;
  // With no opener among the services the call reports failure.
  EXPECT_FALSE(MotionCheck::OpenSettings()) << "no opener";
  RecordingOpener opener;
  w.world->services().Set<platform::UrlOpener>(std::make_unique<WatchWorld::ForwardingOpener>(opener));
  EXPECT_TRUE(MotionCheck::OpenSettings());
  EXPECT_EQ(opener.opened, std::vector<std::string>{"app-settings:"});
  // The motion status expected here is -1, with no phone installed in this world.
  EXPECT_EQ(MotionCheck::IosMotionStatus(), -1);
}

}  // namespace
}  // namespace qor::test
