/*
 * Keeps a playback clock for the chapter in focus and draws it as two texts and a slider fill.
 * Play takes the slider, resets the clock and subscribes to pause and rewind events; from then on
 * Update adds the frame time while the update flag is set. Reset drops those subscriptions, so
 * events reach the clock again only after another Play.
 */
#include "system/GUI/UpdateGUITimeline.h"

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SingleInstance.h"
#include "platform/ui/Controls.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/ContentLoaderSystem/ContentLoaderSystem.h"
#include "system/EventSystem/EventController.h"
#include "system/EventSystem/EventProgress.h"
#include "system/EventSystem/EventSystem.h"
#include "system/GUI/GUIManager.h"
#include "system/Misc/BackgroundHelper.h"

namespace qor {

UpdateGUITimeline* UpdateGUITimeline::Instance() { return platform::SingleInstance<UpdateGUITimeline>::Get(); }

// Fractions are cut off, so 65.9 gives 01:05. Minutes are not carried into hours: 6000 seconds
// give 100:00.
std::string UpdateGUITimeline::Format(float seconds) {
  const int s = seconds > 0 ? static_cast<int>(seconds) : 0;
  const int minutes = s / 60, rest = s % 60;
  return (s < 600 ? "0" : "") + std::to_string(minutes) + ":" + (rest <= 9 ? "0" : "") + std::to_string(rest);
}

// The slider takes its value first because the fill's right anchor is read back from its
// normalized position.
void UpdateGUITimeline::Show(float played, float remaining, float sliderValue) {
  if (timeSlider) timeSlider->SetValue(sliderValue);
  if (currentTime) currentTime->text = Format(played);
  if (remainingTime) remainingTime->text = "-" + Format(remaining);
  if (auto* r = fill ? fill->GetComponent<platform::RectTransform>() : nullptr)
    r->anchorMax.x = timeSlider ? timeSlider->Normalized() : 0;
}

void UpdateGUITimeline::Update() {
  if (!update) return;
  time += world().clock().deltaTime;
  if (BackgroundHelper::GetFocusState()) Show(time, length - time, time);
}

void UpdateGUITimeline::Play() {
  timeSlider = gameObject().GetComponent<platform::Slider>();
  if (!timeSlider) timeSlider = &gameObject().AddComponent<platform::Slider>();
  timeSlider->interactable = false;
  // Reset has to come before the flag and the subscriptions, since it clears the flag and drops
  // both listeners.
  Reset();
  update = true;
  pauseListener_ = EventSystem::PauseStateEvent().Subscribe([this](const void*, const EventSignalStateEventArgs& e) {
    switch (e.PauseState) {
      case PauseState::Stopped: Reset(); break;
      case PauseState::Resumed: update = true; break;
      case PauseState::Paused: update = false; break;
      case PauseState::Premature: break;
    }
  });
  rewindListener_ = AudioSystem::RewindCallback().Subscribe([this](const void*, const RewindEventArgs& e) {
    time = RewindEventArgs::Apply(time, e.Seconds);
    if (currentTime) currentTime->text = Format(time);
    if (remainingTime) remainingTime->text = "-" + Format(length - time);
  });
}

void UpdateGUITimeline::Reset() {
  const int story = GUIManager::GetStoryIDInFocus(), chapter = GUIManager::GetChapterIDInFocus();
  // Stays 0 when the loader does not exist or the chapter index lies outside the list.
  length = 0;
  if (ContentLoaderSystem::instance()) {
    const auto& chapters = ContentLoaderSystem::ChapterList();
    if (chapter >= 0 && chapter < static_cast<int>(chapters.size()))
      length = chapters[static_cast<std::size_t>(chapter)].chapterDuration;
  }
  time = 0;
  // Without a stored point for this story and chapter the clock starts at 0. A stored 120 in a
  // chapter of 300 shows 02:00 and -03:00.
  const auto& points = EventController::Progress().lastStartingPoint;
  if (auto s = points.find(story); s != points.end())
    if (auto c = s->second.find(chapter); c != s->second.end()) time = c->second;
  // The range is set before Show, which reads the slider's normalized position.
  if (timeSlider) {
    timeSlider->maxValue = length > 0 ? length : 0;
    timeSlider->minValue = 0;
  }
  Show(time, length - time, time);
  rewindListener_.Reset();
  pauseListener_.Reset();
  update = false;
}

float UpdateGUITimeline::GetCurrentTime() {
  auto* t = Instance();
  return t ? t->time : 0;
}

// The display holds only until the next drawing Update, which shows the clock's own time again.
void UpdateGUITimeline::SetCurrentTime(float value) { Show(value, length - value, value); }

// Unlike SetCurrentTime this moves the clock itself to the chapter's length.
void UpdateGUITimeline::SetExitTime() {
  auto* t = Instance();
  if (!t) return;
  t->time = t->length;
  t->Show(t->length, 0, t->length);
}

}  // namespace qor
