// What the app's parts feed into the research record: the start sequence's device facts, and
// in a played chapter the cruising speeds, the challenge's cruising speed, its samples and the
// file written when it ends; the same chapter traces its samples and the challenge.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/services/Files.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/QorTrace.h"
#include "system/ClassSystem/StubQorApi.h"
#include "system/DataCollection/DataCollection.h"
#include "system/EventSystem/ChapterFixture.h"
#include "system/Misc/EditorSpeedObject.h"
#include "system/Misc/FirstScene.h"

using namespace qor;

// Runs two parts of the app in a test world and reads afterwards what they left in the research
// record. The first test sets the device facts, builds the first scene and runs one frame. The
// second plays a chapter of narration, challenge and narration at a fixed walking speed until the
// record's file appears on disk. It then compares the record's lists, the file and the trace,
// which must tell of the same challenge.
TEST(ResearchFeed, TheStartSequenceRecordsTheDeviceFacts) {
  test::TestWorld w;
  auto& device = w->Service<platform::DeviceInfo>();
  device.batteryLevel = 0.42f;
  device.operatingSystem = "Android 14";
  device.deviceModel = "Pixel 7";
  // The device values are set before this, because the start sequence copies them into the record.
  FirstScene::Build(*w);
  w->RunFrames(1);
  const auto* d = DataCollection::Instance();
  ASSERT_NE(d, nullptr) << "the first scene holds the record";
  EXPECT_EQ(d->batteryLevelStart, 0.42f);
  EXPECT_EQ(d->mobileOS, "Android 14");
  EXPECT_EQ(d->mobileModel, "Pixel 7");
}

TEST(ResearchFeed, AChallengeInAChapterFillsTheRecordWritesItsFileAndIsTraced) {
  test::ChapterFixture f;
  ClassSession::SetApi(std::make_unique<StubQorApi>());
  // The cues run 0, 1, 2, so the challenge has a part before it, in which a cruising speed can be
  // found, and a part after it.
  f.Media("Start", 0, "Part", {{"narrativeTrackPath", f.Narration("start", 30)}});
  f.Media("Udfordring", 1, "Challenge", {{"challengeData", {{"type", "KeepPace"}, {"duration", 30}}}});
  f.Media("Slut", 2, "Part", {{"narrativeTrackPath", f.Narration("end", 8)}});
  f.Controller();
  SystemManager::SetUseDebugSpeed(true);
  EventSystem::StartGameplay();
  auto* pupil = f.w->scene().FindObjectOfType<EditorSpeedObject>();
  ASSERT_NE(pupil, nullptr);
  // The speed is given in km/h and recorded in m/s: 7.2 / 3.6 = 2.0, the value expected below.
  pupil->Speed = 7.2f;
  const auto folder = f.w.dataDir / DataCollection::Folder;
  // The file is written when the challenge ends, so its appearance marks the end. Stopping right
  // there keeps the record as it was when the file was written, which the comparison with
  // BuildBody needs.
  ASSERT_TRUE(f.w->RunUntil([&] { return !platform::Files::List(folder).empty(); }, 120)) << "the challenge ended";

  const auto* d = DataCollection::Instance();
  ASSERT_NE(d, nullptr);
  ASSERT_FALSE(d->CruisingSpeeds.empty());
  EXPECT_NEAR(d->CruisingSpeeds.front(), 2.0f, 0.1f);
  EXPECT_EQ(d->CruisingSpeeds.size(), d->CruisingSpeedStamps.size());
  EXPECT_GT(d->CruisingSpeedStamps.front(), 5.0f) << "game seconds: after the grace";
  ASSERT_EQ(d->CHCruisingSpeeds.size(), 1u);
  EXPECT_NEAR(d->CHCruisingSpeeds[0], 2.0f, 0.1f);
  ASSERT_EQ(d->CHCruisingSpeedStamps.size(), 1u);
  // The challenge takes its cruising speed after the first one has been measured, so its stamp
  // cannot be earlier.
  EXPECT_GE(d->CHCruisingSpeedStamps[0], d->CruisingSpeedStamps.front());
  EXPECT_FALSE(d->CHSpeeds.empty());
  EXPECT_EQ(d->CHSpeeds.size(), d->CHSpeedStamps.size());
  const auto files = platform::Files::List(folder);
  ASSERT_EQ(files.size(), 1u);
  // The file is the participant line, empty here, followed by the same body the mail uses.
  EXPECT_EQ(*platform::Files::Read(folder / files[0]), "Participant ID: \n" + d->BuildBody());

  ASSERT_TRUE(QorTrace::Running());
  EXPECT_GT(QorTrace::SamplesHeld(), 30u) << "one sample per tracking interval";
  const auto batch = nlohmann::json::parse(QorTrace::BatchJson(1, false, 0, QorTrace::EventsHeld(), 0));
  bool traced = false;
  // Position 1 of an event is its name and position 2 its text. The text is read only for
  // challenge events, as && stops at the first false.
  for (const auto& e : batch["events"]) traced |= e[1] == "challenge" && e[2].get<std::string>().starts_with("KeepPace ");
  EXPECT_TRUE(traced) << batch["events"].dump();
}
