/*
 * Runs the static operations of the game's systems in a world where their instances were not
 * created. RequiredFacades supplies, for each system, a function that makes the calls and the one
 * error its first call must log. The parameterized tests run each system by itself, and the later
 * ones run them together, with an instance created afterwards, or with systems that create their
 * own on first use. Each test makes its own TestWorld, whose log list is what the error checks
 * read, so that world must exist before the first call.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/SingleInstance.h"
#include "support/TestWorld.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/ContentLoaderSystem/ContentLoaderSystem.h"
#include "system/DifficultySystem/DifficultySystem.h"
#include "system/EventSystem/EventSystem.h"
#include "system/GUI/GUIManager.h"
#include "system/Misc/AutopauseSystem.h"
#include "system/Misc/BackgroundHelper.h"
#include "system/Misc/Configurations.h"
#include "system/Misc/SystemManager.h"
#include "system/SaveSystem/SaveGameManager.h"
#include "system/TimerSystem/TimerSystem.h"
#include "system/TrackingSystem/TrackingSystem.h"

using namespace qor;

namespace {

// A detector that counts what tracking asks of it.
class ProbeDetector : public MotionDetector {
 public:
  // Goes up with each command from tracking. The two quality queries return 1 and are not counted.
  int calls = 0;
  void DetectionTick(float, float) override { ++calls; }
  void CreateDetector() override { ++calls; }
  void StartDetector(float) override { ++calls; }
  void PauseDetector() override { ++calls; }
  void ResumeDetector() override { ++calls; }
  void StopDetector() override { ++calls; }
  float OverallQuality() override { return 1; }
  float ChallengeQuality() override { return 1; }
  void ResetHistory() override { ++calls; }
};

// One facade of a required single instance: every static operation once, with the queries
// checked against the defaults their headers document, and the error its first call logs.
struct FacadeCase {
  // Used as the last part of the test's name, so it must be unique in the list and made of letters
  // and digits.
  std::string name;
  // Compared in full with the logged text, so rewording a message in a system means changing it
  // here too.
  std::string firstError;
  std::function<void()> callEveryOperation;
};

// GoogleTest finds this overload by argument type and uses it to show the parameter in its output;
// without it the struct would be shown as raw bytes.
void PrintTo(const FacadeCase& c, std::ostream* os) { *os << c.name; }

// In each entry the first call in the function has to be the operation named in firstError,
// because only the first one logs. Putting another call in front changes the expected text.
std::vector<FacadeCase> RequiredFacades() {
  return {
      {"EventSystem", "[QOR] EventSystem.StartGameplay: no EventSystem in the scene; call EventSystem.Instantiate first",
       [] {
         EventSystem::StartGameplay();
         EventSystem::PauseGameplay(true);
         EventSystem::ResumeGameplay(false);
         EventSystem::EndMediaEvent();
         EventSystem::EndChallengeEvent(true, "KeepPace");
         EventSystem::EndStoryChoiceEvent(StoryChoiceIndicator::B);
         EventSystem::SetCueID(4);
         // EventDataSetter must hand back something callable even without an instance, since its
         // result is called at once.
         EventSystem::EventDataSetter()(nullptr, EventDataEventArgs{EventData{3, 4, 1, 2, 2, 2, 0}});
         EXPECT_EQ(EventSystem::GetLatestCruisingSpeed(), 0.0f);
         EXPECT_EQ(EventSystem::GetCurrentSpeed(), 0.0f);
         EXPECT_EQ(EventSystem::GetChallengeDistanceTotal(), 0.0f);
         // The data passed in above is dropped, so the distance still reads 0.
         EXPECT_EQ(EventSystem::GetEventData().Distance, 0.0f);
         EventSystem::StopGameplay();
       }},
      {"TrackingSystem",
       "[QOR] TrackingSystem.AddMotionDetector: no TrackingSystem in the scene; call TrackingSystem.Instantiate first",
       [] {
         auto probe = std::make_shared<ProbeDetector>();
         TrackingSystem::AddMotionDetector(probe);
         TrackingSystem::StartTracking();
         TrackingSystem::PauseTracking();
         TrackingSystem::ResumeTracking();
         TrackingSystem::EnableCruising();
         TrackingSystem::DisableCruising();
         // False shows that the earlier AddMotionDetector did not keep the probe for later.
         EXPECT_FALSE(TrackingSystem::RemoveMotionDetector(probe.get()));
         EXPECT_EQ(TrackingSystem::Speed(), 0.0f);
         EXPECT_EQ(TrackingSystem::Distance(), 0.0f);
         TrackingSystem::StopTracking();
         TrackingSystem::ResetHistory();
         // Checked last, after start, pause, resume, stop and reset have had their chance to reach
         // the probe.
         EXPECT_EQ(probe->calls, 0);
         EXPECT_FALSE(TrackingSystem::instance());
       }},
      {"TimerSystem", "[QOR] TimerSystem.Play: no TimerSystem in the scene; call TimerSystem.Instantiate first",
       [] {
         TimerSystem::Play();
         TimerSystem::SetTime(12);
         TimerSystem::Pause();
         TimerSystem::Resume();
         EXPECT_EQ(TimerSystem::GetTime(), 0.0f);
         TimerSystem::Stop();
       }},
      {"SystemManager",
       "[QOR] SystemManager.InstantiateStructureSystems: no SystemManager in the scene; the start sequence creates it "
       "(StartupManager)",
       [] {
         SystemManager::InstantiateStructureSystems();
         SystemManager::SetUseDebugSpeed(true);
         // The value set one line earlier is not remembered anywhere: the query still gives its
         // default.
         EXPECT_FALSE(SystemManager::UseDebugSpeed());
         SystemManager::InstantiateGameplaySystems();
         SystemManager::DeleteGameplaySystems();
       }},
      {"AudioSystem",
       "[Audio] AudioSystem.LoadActionAudio: no AudioSystem in the scene; place one in the first scene "
       "(AudioSystem.CreateInScene)",
       [] {
         EXPECT_EQ(AudioSystem::LoadActionAudio(AudioClipTypes::AutoPause), nullptr);
         // Null clips and a null manager are passed on purpose here and below; with no instance
         // the calls must return before using them.
         AudioSystem::PlayAudio(TrackType::Music, nullptr, true, AudioFade::FadeIn, false);
         AudioSystem::PlayGUIAudio(TrackType::GUIThemeStory, "Story0_Theme", "AudioFiles/Theme", true,
                                   AudioFade::None, false);
         AudioSystem::FadeOutTrack(TrackType::Music);
         AudioSystem::FadeOutGUIThemeSource(TrackType::GUIThemeStory, 1);
         AudioSystem::FadeInGUIThemeSource(TrackType::GUIThemeChapter, 1);
         EXPECT_FALSE(AudioSystem::IsFeedbackPlaying());
         AudioSystem::PlayFeedback(nullptr);
         AudioSystem::StopFeedback();
         AudioSystem::PauseAudio();
         AudioSystem::ResumeAudio();
         AudioSystem::RewindSeconds(5);
         AudioSystem::ForWardSeconds(5);
         AudioSystem::AllowRewind(true);
         AudioSystem::SetAudioManager(nullptr);
         EXPECT_EQ(AudioSystem::GetAudioManager(), nullptr);
         AudioSystem::CleanUpAudioSources();
         AudioSystem::Reset();
       }},
      {"GUIManager", "[GUI] GUIManager.CurrentGUIState: no GUIManager in the scene; place one in the first scene",
       [] {
         EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::NoState);
         GUIManager::SetCurrentGUIState(GUIState::Playmode);
         GUIManager::TransitionSplashToMainMenu();
         // Repeats the first query after the two changes, to show that neither Playmode nor the
         // transition left a trace.
         EXPECT_EQ(GUIManager::CurrentGUIState(), GUIState::NoState);
       }},
      {"Configurations",
       "[QOR] Configurations.CruisingGracePeriod: no Configurations in the scene; place one in the first scene; the "
       "default tuning values are read instead",
       [] {
         // The expected numbers come from a default-constructed object, so changed tuning defaults
         // need no change here. Constructing it does not register it as the scene's instance, as
         // the error is still expected from the first query.
         const Configurations defaults;
         EXPECT_EQ(Configurations::CruisingGracePeriod(), defaults.cruisingGracePeriod);
         EXPECT_EQ(Configurations::CruisingIntervalPeriod(), defaults.cruisingIntervalPeriod);
         EXPECT_EQ(Configurations::ChallengeFeedbackGracePeriode(), defaults.challengeFeedbackGracePeriode);
         EXPECT_EQ(Configurations::ChallengeSampleInterval(), defaults.challengeSampleInterval);
         EXPECT_EQ(Configurations::ChallengeDifficulty(), defaults.challengeDifficulty);
         EXPECT_EQ(Configurations::ChoiceCountdownDuration(), defaults.choiceDuration);
         EXPECT_EQ(Configurations::UserHeight(), defaults.userHeight);
       }},
      {"BackgroundHelper",
       "[QOR] BackgroundHelper.GetFocusState: no BackgroundHelper in the scene; place one in the first scene; the app "
       "counts as in focus",
       [] { EXPECT_TRUE(BackgroundHelper::GetFocusState()); }},
      {"AutopauseSystem",
       "[Autopause] AutopauseSystem.SetEnabled: no AutopauseSystem in the scene; "
       "SystemManager.InstantiateGameplaySystems creates it at chapter start",
       [] {
         // This has to come first: IsManuallyPaused reports nothing when the instance is absent,
         // so it could not produce the expected error.
         AutopauseSystem::SetEnabled(true, 15);
         AutopauseSystem::SetManuallyPaused(true);
         EXPECT_FALSE(AutopauseSystem::IsManuallyPaused());
       }},
  };
}

// Keeps only the error level, in the order logged. Messages of other levels do not affect the
// tests that use it.
std::vector<std::string> Errors(const test::TestWorld& w) {
  std::vector<std::string> out;
  for (const auto& m : w.logs)
    if (m.level == platform::LogLevel::Error) out.push_back(m.text);
  return out;
}

// Counts by visiting the scene's objects; the tests expect 0, so even a helper object made by a
// call would be noticed.
int ObjectCount(platform::World& w) {
  int n = 0;
  w.scene().ForEachObject([&n](platform::GameObject&) { ++n; });
  return n;
}

// Adds no state of its own; it only carries the parameter.
class MissingInstance : public ::testing::TestWithParam<FacadeCase> {};

}  // namespace

TEST_P(MissingInstance, EveryOperationDoesNothingAndTheFirstLogsOneErrorForTheFacade) {
  test::TestWorld w;
  GetParam().callEveryOperation();
  // The second pass must stay silent. The single expected error thus covers both repeated calls
  // and the different operations of one system.
  GetParam().callEveryOperation();
  // Runs the world on before counting, so that anything the calls put off to a following frame
  // would show up as well.
  w->RunFrames(2);
  EXPECT_EQ(ObjectCount(*w), 0) << "an operation created something";
  EXPECT_EQ(Errors(w), std::vector<std::string>{GetParam().firstError});
}

// The inner block ends the first world before the second begins. A flag that lasted for the whole
// process would keep the second world silent; what has been reported must belong to the world.
TEST_P(MissingInstance, EachWorldReportsAgain) {
  {
    test::TestWorld first;
    GetParam().callEveryOperation();
  }
  test::TestWorld second;
  GetParam().callEveryOperation();
  EXPECT_EQ(Errors(second), std::vector<std::string>{GetParam().firstError});
}

// The name generator replaces the default numeric suffix, so a failure shows the system's name
// instead of its index.
INSTANTIATE_TEST_SUITE_P(RequiredFacades, MissingInstance, ::testing::ValuesIn(RequiredFacades()),
                         [](const ::testing::TestParamInfo<FacadeCase>& param) { return param.param.name; });

// One system's report must not silence another's. All expected errors come from the first round,
// in list order, and rounds two and three add none.
TEST(MissingInstances, EveryFacadeReportsItsOwnOnceInTheSameWorld) {
  test::TestWorld w;
  const auto facades = RequiredFacades();
  for (int round = 0; round < 3; ++round)
    for (const auto& f : facades) f.callEveryOperation();
  std::vector<std::string> expected;
  for (const auto& f : facades) expected.push_back(f.firstError);
  EXPECT_EQ(Errors(w), expected);
}

TEST(MissingInstances, AFacadeReportedOnceForwardsAsSoonAsItsInstanceExists) {
  test::TestWorld w;
  // Logs the single error of this test. It names GetTime rather than Play, which is why only the
  // number of errors is checked at the end.
  EXPECT_EQ(TimerSystem::GetTime(), 0.0f);
  TimerSystem::Instantiate();
  TimerSystem::SetTime(12);
  // Reading back 12 proves that both calls reached the new instance: the earlier failed lookup was
  // not remembered as final.
  EXPECT_EQ(TimerSystem::GetTime(), 12.0f);
  EXPECT_EQ(Errors(w).size(), 1u);
}

// These three queries may be asked each frame while no chapter runs, so false is a normal answer
// here. The log must stay empty at all levels, not just free of errors.
TEST(MissingInstances, TheAutomaticPauseFlagsReadFalseOutsideAChapterWithoutAReport) {
  test::TestWorld w;
  for (int frame = 0; frame < 30; ++frame) {
    EXPECT_FALSE(AutopauseSystem::IsPaused());
    EXPECT_FALSE(AutopauseSystem::IsManuallyPaused());
    EXPECT_FALSE(AutopauseSystem::IsGameplayPaused());
    w->RunFrames(1);
  }
  EXPECT_TRUE(w.logs.empty());
}

// Facades whose instance is made on first use never miss one.
struct OnDemandCase {
  const char* name;
  std::function<void()> call;
  std::function<bool()> instanceExists;
};

TEST(MissingInstances, FacadesThatMakeTheirInstanceOnFirstUseDoSoWithoutAReport) {
  // Each entry pairs a harmless first query with a check that looks for the instance without
  // creating it; a check that created one would fail the first assertion below.
  const OnDemandCase cases[] = {
      {"ContentLoaderSystem", [] { (void)ContentLoaderSystem::StoryList(); }, [] { return ContentLoaderSystem::instance(); }},
      {"DifficultySystem", [] { EXPECT_EQ(DifficultySystem::GetDifficulty(), 1); },
       [] { return platform::SingleInstance<DifficultySystem>::Get() != nullptr; }},
      {"SaveGameManager", [] { EXPECT_EQ(SaveGameManager::GetOpenCount(), 0); },
       [] { return platform::SingleInstance<SaveGameManager>::Get() != nullptr; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case keeps an instance made by an earlier case from being found here.
    test::TestWorld w;
    // Without this, an instance that was already there would make the check after the call pass
    // without proving anything.
    ASSERT_FALSE(c.instanceExists());
    c.call();
    EXPECT_TRUE(c.instanceExists());
    EXPECT_TRUE(Errors(w).empty());
  }
}
