#include <gtest/gtest.h>

#include "support/TestWorld.h"
#include "system/DifficultySystem/DifficultySystem.h"
#include "system/EventSystem/EventSystem.h"
#include "system/GameData/GameDataManager.h"
#include "system/Misc/Configurations.h"
#include "system/Misc/SystemManager.h"
#include "system/SaveSystem/SaveGameManager.h"
#include "system/TrackingSystem/TrackingSystem.h"

using namespace qor;

// The structure systems connect tracking to the story layer through the bridge: a record
// from the autopilot reaches the event system, and the event system's cruising switch
// reaches tracking.
TEST(StructureSystems, TrackingRecordsReachTheEventSystemThroughTheBridge) {
  test::TestWorld w;
  SaveGameManager::LoadGame();
  auto& sm = w->scene().CreateObject("System Manager").AddComponent<SystemManager>();
  SystemManager::InstantiateStructureSystems();
  ASSERT_NE(sm.gameDataManager, nullptr);
  ASSERT_NE(DifficultySystem::instance(), nullptr);
  ASSERT_TRUE(TrackingSystem::instance());
  ASSERT_NE(EventSystem::Instance(), nullptr);

  SystemManager::SetUseDebugSpeed(true);
  SystemManager::InstantiateGameplaySystems();
  TrackingSystem::StartTracking();
  w->RunSeconds(3);
  const GameData gd = sm.gameDataManager->GameData();
  ASSERT_GT(gd.Distance, 0);
  const EventData ed = EventSystem::GetEventData();
  EXPECT_EQ(ed.Distance, gd.Distance);
  EXPECT_EQ(ed.CurrentSpeed, gd.CurrentSpeed);
  EXPECT_EQ(ed.TimeDuration, gd.TimeDuration);

  EventSystem::Instance()->cruisingEnablerCallback(nullptr, CruisingEnablerEventArgs{false});
  EXPECT_FALSE(TrackingSystem::Controller()->cruisingAllowed());
  EventSystem::Instance()->cruisingEnablerCallback(nullptr, CruisingEnablerEventArgs{true});
  EXPECT_TRUE(TrackingSystem::Controller()->cruisingAllowed());
}

// Tracking runs on the app's tuning: the grace after a start lasts Configurations'
// CruisingGracePeriod, not the controller's own default of 5 s.
TEST(StructureSystems, TrackingTakesTheCruisingPeriodsOfConfigurations) {
  test::TestWorld w;
  auto& config = w->scene().CreateObject("Configurations").AddComponent<Configurations>();
  config.cruisingGracePeriod = 2;
  config.cruisingIntervalPeriod = 4;
  SaveGameManager::LoadGame();
  w->scene().CreateObject("System Manager").AddComponent<SystemManager>();
  SystemManager::InstantiateStructureSystems();
  SystemManager::SetUseDebugSpeed(true);
  SystemManager::InstantiateGameplaySystems();
  auto* tracking = TrackingSystem::Controller();
  ASSERT_NE(tracking, nullptr);
  EXPECT_EQ(tracking->cruisingIntervalPeriod, 4.0f);
  TrackingSystem::StartTracking();
  ASSERT_TRUE(tracking->cruisingGrace());
  w->RunSeconds(1.5);
  EXPECT_TRUE(tracking->cruisingGrace());
  w->RunSeconds(1.5);
  EXPECT_FALSE(tracking->cruisingGrace());
}
