/*
 * Start launches one routine that switches the automatic pause off, starts the audio and then
 * waits before HandOver. The question goes out twice: directly to the interface if there is one,
 * then as a story event, which is raised even without an interface. The object destroys itself
 * last, after the event that names it as sender.
 */
#include "system/StoryChoiceSystem/StoryChoiceInitializer.h"

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/text/Format.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/EventSystem/EventSystem.h"
#include "system/EventSystem/StoryEvents.h"
#include "system/GUI/GUIManager.h"
#include "system/Misc/AutopauseSystem.h"
#include "system/Misc/BackgroundHelper.h"

namespace qor {

void StoryChoiceInitializer::Start() { StartRoutine(Run()); }

platform::Routine StoryChoiceInitializer::Run() {
  AutopauseSystem::SetEnabled(false, 0);
  // The loops go on until the next step plays its own clips on these tracks.
  if (!media.musicTrackPath.empty())
    AudioSystem::PlayAudio(TrackType::Music, AudioSystem::LoadClip(media.musicTrackPath), true, AudioFade::None, false);
  // An empty path skips its track, so nothing is loaded or played for it here.
  if (!media.narrativeTrackPath.empty())
    AudioSystem::PlayAudio(TrackType::Narrative, AudioSystem::LoadClip(media.narrativeTrackPath), true,
                           AudioFade::None, false);
  currentStoryChoiceData = media.storyChoiceData;
  while (!BackgroundHelper::GetFocusState()) co_await platform::NextFrame();
  // Focus is checked only before this wait; losing it during the 3 s does not restart the delay.
  co_await platform::WaitSecondsRealtime(kHandOverDelayS);
  HandOver();
}

void StoryChoiceInitializer::HandOver() {
  const auto& data = currentStoryChoiceData;
  // The running event controller's cue wins; the cue in the media record serves only when no
  // controller exists.
  const int cue = EventSystem::Instance() ? EventSystem::Instance()->cueID : media.cueID;
  if (data.answers.empty())
    world().log().Warning(platform::Format(
        "[QOR] The story choice at P{0} has no answers; the countdown will take A when it runs out.", cue));
  handedOver_ = true;
  if (GUIManager::Instance()) GUIManager::StartStoryChoice(data.answers, data.question);
  StoryEvents::S().storyChoiceAsked.Raise(this, StoryChoiceAskedEventArgs{cue, data.question, data.answers});
  world().scene().Destroy(&gameObject());
}

}  // namespace qor
