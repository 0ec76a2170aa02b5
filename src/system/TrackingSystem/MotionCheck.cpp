/*
 * Compares the app's own step count with the distance the run has counted, and asks the pupil
 * about the settings page when the two disagree for long enough. MotionWatchdog::Update is a small
 * state machine over the run's id, the start of the wait and the `warned` flag. Once `warned` is
 * set, the run is not measured again; only a prompt that could not be shown is retried. A yes
 * leads to MotionCheck::OpenSettings.
 */
#include "system/TrackingSystem/MotionCheck.h"

#include <cmath>
#include <cstdio>
#include <exception>

#include "platform/core/Routine.h"
#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/UrlOpener.h"
#include "system/ClassSystem/QorRun.h"
#include "system/ClassSystem/QorRunner.h"
#include "system/ClassSystem/QorTrace.h"
#include "system/GUI/PromptSystem.h"
#include "system/Misc/AutopauseSystem.h"
#include "system/TrackingSystem/SpeedModes.h"

namespace qor {

using platform::World;

const char* const MotionCheck::AndroidHelp =
    "Appen får ingen skridt fra telefonen, selvom du bevæger dig.\n\nTjek under Indstillinger → Apps → Qorvana → "
    "Tilladelser, at Fysisk aktivitet er tilladt.\n\nVil du åbne indstillingerne nu?";
const char* const MotionCheck::IosHelp =
    "Telefonen giver ikke appen lov til at tælle dine skridt, så dit løb bliver ikke målt.\n\nSlå det til her: "
    "Indstillinger → Anonymitet og sikkerhed → Bevægelse og fitness → Qorvana.\n\nVil du åbne indstillingerne nu?";

namespace {

bool OnAndroid() {
  // Without a device service the answer is false, which selects the other platform's help text and
  // settings link.
  const auto* device = World::Current().services().Find<platform::DeviceInfo>();
  return device && device->IsAndroid();
}

// `start` is taken by value because the routine goes on after its caller has returned; a reference
// could dangle by then.
platform::Routine StartAfter(std::function<void()> start, float delay) {
  co_await platform::WaitSecondsRealtime(delay);
  if (start) start();
}

}  // namespace

void MotionCheck::BeforeChapterStart(std::function<void()> start, float delay) {
  if (delay <= 0) {
    if (start) start();
    return;
  }
  QorRunner::Run(StartAfter(std::move(start), delay));
}

std::string MotionCheck::SettingsIntentUri() {
  // Sixteen characters hold "0x", eight hex digits and the terminating zero.
  char flags[16];
  std::snprintf(flags, sizeof flags, "0x%08x", static_cast<unsigned>(NewTaskFlag));
  return std::string("package:") + PackageId + "#Intent;action=" + SettingsAction + ";launchFlags=" + flags + ";end";
}

bool MotionCheck::OpenSettings() {
  auto& w = World::Current();
  auto* opener = w.services().Find<platform::UrlOpener>();
  const std::string target = OnAndroid() ? SettingsIntentUri() : "app-settings:";
  if (!opener) {
    w.log().Warning("[QOR] No opener for the settings page " + target + ".");
    return false;
  }
  return opener->Open(target);
}

void MotionCheck::AddWatchdog() {
  auto& host = QorRunner::Instance().gameObject();
  // Each watchdog keeps its own state, so a second one would ask the pupil again for the same run.
  if (!host.GetComponent<MotionWatchdog>()) host.AddComponent<MotionWatchdog>();
}

int MotionWatchdog::SafeOwnSteps() { return SpeedModes::OwnSteps(); }

void MotionWatchdog::Update() {
  if (!QorRun::IsActive()) {
    // Clearing the id makes the next active run count as new, which resets `warned` and the step
    // baseline.
    runId.clear();
    movingSince = -1;
    promptWaiting = false;
    return;
  }
  if (runId != QorRun::SessionId()) {
    runId = QorRun::SessionId();
    stepsAtStart = SafeOwnSteps();
    warned = false;
    promptWaiting = false;
    movingSince = -1;
  } else if (warned) {
    // `warned` also marks a run whose distance was found to be fine; there `promptWaiting` is
    // false and nothing is asked.
    if (promptWaiting) AskPupil();
    return;
  }
  bool paused = false;
  try {
    paused = AutopauseSystem::IsGameplayPaused();
  } catch (const std::exception&) {
    paused = false;  // a failure to read it counts as not paused
  }
  if (paused) {
    movingSince = -1;
    return;
  }
  // Only steps since the run was first seen count: with 1200 at the start and 1245 now, n is 45
  // and passes the minimum of 40.
  const int n = SafeOwnSteps() - stepsAtStart;
  if (n < MinOwnSteps) return;
  if (QorRun::DistanceM() >= MinMetres) {
    warned = true;
    return;
  }
  const double now = world().clock().realtimeSinceStartup;
  // The wait begins at the first unpaused frame with enough steps and too little distance. Begun
  // at 100 s, it leads to the warning at 145 s, unless a pause or enough distance comes first.
  if (movingSince < 0) movingSince = now;
  if (now - movingSince < GraceSeconds) return;
  Warn(n);
}

void MotionWatchdog::Warn(int n) {
  // Set first, so that later frames do not log the warning again, whether or not the prompt could
  // be shown.
  warned = true;
  char metres[32];
  std::snprintf(metres, sizeof metres, "%.0f", QorRun::DistanceM());
  world().log().Warning("[QOR] " + std::to_string(n) + " own steps, " + metres +
                        " m counted -- the phone gives no steps.");
  // A failed trace note must not keep the pupil from being asked.
  try {
    QorTrace::Note("motion", "no steps counted after " + std::to_string(n) + " own steps");
  } catch (const std::exception&) {
  }
  AskPupil();
}

void MotionWatchdog::AskPupil() {
  const bool shown = PromptSystem::Ask(MotionCheck::Title, OnAndroid() ? MotionCheck::AndroidHelp : MotionCheck::IosHelp,
                                       [](bool yes) {
                                         // The handler captures nothing, so it does not depend on
                                         // the watchdog still existing when the pupil answers.
                                         if (yes) MotionCheck::OpenSettings();
                                       });
  // Another prompt stands open: ask again once it is gone (not without a prompt service).
  promptWaiting = !shown && PromptSystem::Exists();
}

}  // namespace qor
