/*
 * Turns story events into time-stamped notes on what the pupil heard and when the story paused,
 * and feeds the walker's pace to the simulated speed detector. An automatic pause spans two kinds
 * of event: the autopause moments set time marks, and the later resume uses them for its note and
 * clears them. A negative mark means that it is not set.
 */
#include "ChapterObserver.h"

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SingleInstance.h"
#include "platform/sensors/Walker.h"
#include "platform/text/Format.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/EventSystem/StoryEvents.h"
#include "system/Misc/EditorSpeedObject.h"
#include "system/Misc/SystemManager.h"

namespace qor::sim {

using namespace platform;

void ChapterObserver::Awake() {
  subscriptions().Add(StoryEvents::StepStarted().Subscribe(
      [this](const void*, const StepStartedEventArgs& e) { OnStepStarted(e); }));
  subscriptions().Add(StoryEvents::PauseChanged().Subscribe(
      [this](const void*, const PauseChangedEventArgs& e) { OnPauseChanged(e); }));
  subscriptions().Add(StoryEvents::Autopause().Subscribe([this](const void*, const AutopauseEventArgs& e) {
    const double now = world().clock().time;
    switch (e.moment) {
      case AutopauseMoment::StoodStill:
        ++autoPauses_;
        // Standing still again before the story has resumed keeps the first time, so the reported
        // pause runs from its real beginning.
        if (autoPausedAt_ < 0) autoPausedAt_ = now;
        pauses_.push_back({now, "automatic pause: the pupil stands still"});
        break;
      case AutopauseMoment::MovesAgain:
        soundAt_ = now;
        pauses_.push_back({now, "the pupil moves again: resume sound"});
        break;
      case AutopauseMoment::ResumeCancelledStillAgain:
        // Forgets the cancelled resume sound; otherwise the delay in the next note could be
        // measured from it.
        soundAt_ = -1;
        pauses_.push_back({now, "still again before the story resumed: resume cancelled"});
        break;
      case AutopauseMoment::ResumeCancelledByHand:
        soundAt_ = -1;
        pauses_.push_back({now, "paused by hand before the story resumed: resume cancelled"});
        break;
    }
  }));
}

void ChapterObserver::OnPauseChanged(const PauseChangedEventArgs& e) {
  const double now = world().clock().time;
  // A repeated pause event doesn't move the start, and a resume without a pause is ignored below,
  // so no time is counted twice.
  if (e.state == PauseState::Paused && pausedSince_ < 0) pausedSince_ = now;
  if (e.state == PauseState::Resumed && pausedSince_ >= 0) {
    pausedSeconds_ += now - pausedSince_;
    pausedSince_ = -1;
    if (autoPausedAt_ >= 0) {
      // Paused at 10 s, sound at 20 s and resumed at 23 s reads as 3.0 s after the resume sound
      // and 13.0 s paused. Without a sound mark the first figure is 0.
      pauses_.push_back({now, Format("the story continues ({0:F1} s after the resume sound, {1:F1} s paused)",
                                     soundAt_ >= 0 ? now - soundAt_ : 0.0, now - autoPausedAt_)});
      // Without this, the next pause made by hand would be reported as an automatic one.
      autoPausedAt_ = soundAt_ = -1;
    } else {
      pauses_.push_back({now, "resumed by hand"});
    }
  }
}

void ChapterObserver::OnStepStarted(const StepStartedEventArgs& e) {
  const double now = world().clock().time;
  const NewMedia& m = e.media;
  if (e.run == StepRun::Challenge) {
    heard_.push_back({now, Format("P{0} {1}: challenge {2}", m.cueID, m.name, ChallengeTypeName(m.challengeData.type))});
    return;
  }
  if (e.run == StepRun::StoryChoice) {
    heard_.push_back({now, Format("P{0} {1}: story choice \"{2}\"", m.cueID, m.name, m.storyChoiceData.question)});
    return;
  }
  // Challenges and story choices have returned above, so the counters below cover narrated parts
  // only.
  if (e.run != StepRun::Part) return;
  ++parts_;
  auto clip = AudioSystem::LoadClip(m.narrativeTrackPath);
  // A clip that can't be loaded is noted with a length of 0 instead of ending the run.
  std::string text = Format("P{0} {1}: narration {2:F1} s{3}", m.cueID, m.name, clip ? clip->length() : 0.0,
                            m.musicTrackPath.empty() ? "" : ", music");
  // A step with a single alternative is no branch, so the reason for the choice is left out.
  if (e.alternatives > 1) {
    ++branches_;
    text += Format(" (branch: {0} of {1} alternatives, chosen {2})", m.name, e.alternatives, ChoiceText(e.choice));
  }
  heard_.push_back({now, text});
}

const char* ChapterObserver::ChoiceText(StepChoice choice) {
  switch (choice) {
    case StepChoice::ByChallengeOutcome: return "by the last challenge's outcome";
    case StepChoice::ByStoryChoiceAnswer: return "by the last story-choice answer";
    case StepChoice::ByStoredChoice:
    case StepChoice::OnlyMedia: break;
  }
  return "by the stored choice";
}

void ChapterObserver::Start() {
  // Tests for the instance first, so the setting is read only when there is a manager. It is read
  // once, so a later change has no effect on Update.
  debugSpeed_ = SystemManager::Instance() && SystemManager::UseDebugSpeed();
}

void ChapterObserver::Update() {
  // The simulated detector follows the pupil's pace.
  auto* speed = walker && debugSpeed_ ? SingleInstance<EditorSpeedObject>::Get() : nullptr;
  // The detector takes km/h: a pace of 1.5 m/s is set as 5.4. Without a walker, the debug setting
  // or the detector object, nothing is written.
  if (speed) speed->Speed = static_cast<float>(walker->PaceMps() * 3.6);
}

}  // namespace qor::sim
