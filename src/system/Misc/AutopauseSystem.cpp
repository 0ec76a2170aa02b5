/*
 * Pauses the story when the device has been still for a while and resumes it when movement
 * returns. Update collects energy samples, averages them over a sliding window and compares the
 * mean with one threshold for pausing and another for resuming. Pause stops gameplay at once,
 * whereas Resume plays a voice clip and leaves the restart to a delayed routine, which a new
 * pause, automatic or by hand, cancels. After each switch a refractory time holds back the next
 * decision.
 */
#include "system/Misc/AutopauseSystem.h"

#include <cmath>

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SingleInstance.h"
#include "platform/text/Format.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/EventSystem/EventSystem.h"
#include "system/EventSystem/StoryEvents.h"
#include "system/Misc/EditorSpeedObject.h"
#include "system/Misc/SystemManager.h"
#include "system/Shared/MissingInstance.h"
#include "system/Shared/PauseQuery.h"
#include "system/StoryChoiceSystem/StoryChoiceRuntime.h"

namespace qor {

using namespace platform;

namespace {
constexpr FacadeInfo kFacade{"[Autopause] ", "AutopauseSystem",
                             "SystemManager.InstantiateGameplaySystems creates it at chapter start"};
AutopauseSystem* Required(std::string_view operation) {
  return Require(AutopauseSystem::Instance(), kFacade, operation);
}
}  // namespace

AutopauseSystem* AutopauseSystem::Instance() { return SingleInstance<AutopauseSystem>::Get(); }

void AutopauseSystem::Awake() {
  SingleInstance<AutopauseSystem>::Register(this);
  // PauseQuery gets the addresses of both flags together with this component's life token, so the
  // queries below read the flags through it.
  PauseQuery::Attach(&paused, &manuallyPaused, AliveToken());
}

void AutopauseSystem::SetEnabled(bool value, float delay) {
  auto* a = Required("SetEnabled");
  if (!a) return;
  // Cancelling the earlier request makes the latest call win, even when the earlier one had the
  // shorter delay.
  a->pendingEnable.Cancel();
  a->pendingEnable = a->StartRoutine(a->DelayedEnable(value, delay));
}

void AutopauseSystem::SetManuallyPaused(bool value) {
  auto* a = Required("SetManuallyPaused");
  if (!a) return;
  // Only the flag changes here; stopping or restarting gameplay is left to the caller.
  a->manuallyPaused = value;
  // A pause by hand (or focus loss, or the chapter end) during the voice lead keeps the story
  // paused: the delayed resume must not bring it back behind the pupil's back.
  if (value && a->CancelPendingResume()) {
    a->world().log().Info("AutopauseSystem: paused by hand before the story had resumed -- resume cancelled");
    StoryEvents::S().autopause.Raise(a, AutopauseEventArgs{AutopauseMoment::ResumeCancelledByHand});
  }
}

bool AutopauseSystem::IsPaused() { return PauseQuery::IsPaused(); }
bool AutopauseSystem::IsManuallyPaused() { return PauseQuery::IsManuallyPaused(); }
bool AutopauseSystem::IsGameplayPaused() { return PauseQuery::IsGameplayPaused(); }

// Squared length of the acceleration minus 1, so a device at rest that reads gravity as length 1
// gives 0. A length of 1.1 gives 0.21, and one of 0.9 gives 0.19.
float AutopauseSystem::EnergyOf(const Vector3& a) { return std::fabs(a.x * a.x + a.y * a.y + a.z * a.z - 1.0f); }

// Without a delay the change still waits for the next frame, so it never takes effect inside the
// SetEnabled call.
Routine AutopauseSystem::DelayedEnable(bool value, float delay) {
  if (delay > 0)
    co_await WaitSeconds(delay);
  else
    co_await NextFrame();
  enabled = value;
}

void AutopauseSystem::Start() {
  // The speed object is looked up only when the simulated speed is in use.
  if (SystemManager::Instance() && SystemManager::UseDebugSpeed()) {
    editorSpeedObject = world().scene().FindObjectOfType<EditorSpeedObject>();
    // The token shows whether the speed object still exists; once it has expired, SampleEnergy no
    // longer touches the pointer and turns to the accelerometer.
    speedObjectAlive_ = editorSpeedObject ? editorSpeedObject->AliveToken() : std::weak_ptr<void>{};
  }
  accelerometer_ = world().services().Find<Accelerometer>();
  world().log().Info("AutoPause speed is created");
}

void AutopauseSystem::SampleEnergy() {
  float e = 0;
  if (editorSpeedObject && !speedObjectAlive_.expired()) {
    e = editorSpeedObject->Speed > 0.1f ? kSimulatedMovingEnergy : 0.0f;
  } else if (accelerometer_) {
    e = EnergyOf(accelerometer_->acceleration());
  }
  const double now = world().clock().time;
  // The two queues are pushed and popped together, so equal indexes belong to the same sample.
  energySamples.push_back(e);
  energyTimes.push_back(now);
  while (!energyTimes.empty() && now - energyTimes.front() > kPauseWindowS) {
    energyTimes.pop_front();
    energySamples.pop_front();
  }
}

float AutopauseSystem::AvgEnergy(float window) const {
  const double now = world().clock().time;
  double sum = 0;
  int count = 0;
  // Runs from the newest sample backwards; times only grow along the queue, so the first one that
  // is too old ends the search.
  for (std::size_t i = energyTimes.size(); i-- > 0;) {
    if (now - energyTimes[i] > window) break;
    sum += energySamples[i];
    ++count;
  }
  return count > 0 ? static_cast<float>(sum / count) : 0.0f;
}

// Requires samples reaching back over 90 percent of the window: 1.8 seconds for a window of 2.
// SampleEnergy drops older samples, so the oldest one seldom sits exactly at the window's edge.
bool AutopauseSystem::HasWindow(float window) const {
  if (energyTimes.empty()) return false;
  return world().clock().time - energyTimes.front() >= 0.9 * window - 1e-6;
}

void AutopauseSystem::Update() {
  // A pause by hand also stops the sampling, and with it any automatic resume.
  if (manuallyPaused) return;
  // Samples are taken even while disabled or in the refractory time, so the window is already
  // filled when decisions start again.
  SampleEnergy();
  if (!enabled) return;
  const float dt = world().clock().deltaTime;
  if (refractoryTimer > 0) {
    refractoryTimer -= dt;
    return;
  }
  const float energy = AvgEnergy(kPauseWindowS);
  logTimer += dt;
  if (logTimer >= kLogIntervalS) {
    logTimer = 0;
    world().log().Info(Format("[Autopause] energi{0:F1}s={1:F3} energi{2:F1}s={3:F3} ({4})", kPauseWindowS, energy,
                              kResumeWindowS, energy, paused ? "PAUSET" : "kører"));
  }
  // A mean above kPauseEnergy but below kResumeEnergy changes nothing in either state. The window
  // check keeps a few early samples from deciding.
  if (paused) {
    if (HasWindow(kResumeWindowS) && energy >= kResumeEnergy) {
      refractoryTimer = kRefractoryS;
      Resume();
    }
  } else if (HasWindow(kPauseWindowS) && energy <= kPauseEnergy && !StoryChoiceRuntime::Running()) {
    // A pupil standing still to pick an answer is not a pupil who stopped.
    refractoryTimer = kRefractoryS;
    Pause();
  }
}

void AutopauseSystem::Pause() {
  auto& log = world().log();
  log.Info("AutopauseSystem Pause");
  // A resume still waiting for its voice clip would otherwise restart gameplay in the middle of
  // this new pause.
  if (CancelPendingResume()) {
    log.Info("AutopauseSystem: paused again before the story had resumed -- resume cancelled");
    StoryEvents::S().autopause.Raise(this, AutopauseEventArgs{AutopauseMoment::ResumeCancelledStillAgain});
  }
  StoryEvents::S().autopause.Raise(this, AutopauseEventArgs{AutopauseMoment::StoodStill});
  EventSystem::PauseGameplay(false);
  paused = true;
  AudioSystem::PlayAudio(TrackType::GUI, AudioSystem::LoadActionAudio(AudioClipTypes::AutoPause), false,
                         AudioFade::None, false);
}

void AutopauseSystem::Resume() {
  world().log().Info("AutopauseSystem Resume");
  StoryEvents::S().autopause.Raise(this, AutopauseEventArgs{AutopauseMoment::MovesAgain});
  // Cleared before gameplay really restarts, so Update can already detect standing still during
  // the voice lead, once the refractory time is over.
  paused = false;
  AudioSystem::PlayAudio(TrackType::GUI, AudioSystem::LoadActionAudio(AudioClipTypes::AutoResume), false,
                         AudioFade::None, false);
  pendingResume = StartRoutine(ResumeAfterVoice());
}

// Tells the caller whether a resume was really waiting, so the cancel events are raised only in
// that case.
bool AutopauseSystem::CancelPendingResume() {
  if (!pendingResume.Running()) return false;
  pendingResume.Cancel();
  pendingResume = {};
  return true;
}

Routine AutopauseSystem::ResumeAfterVoice() {
  co_await WaitSeconds(kResumeVoiceLeadS);
  // The handle is emptied before the restart, so a pause set off by ResumeGameplay finds no
  // pending resume to cancel.
  pendingResume = {};
  EventSystem::ResumeGameplay(false);
}

}  // namespace qor
