#include "system/Misc/MediaPlayerObj.h"

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/EventSystem/EventSystem.h"

namespace qor {

using namespace platform;

void MediaPlayerObj::Awake() {
  // Listening from creation on: a pause raised in the frame before the first one (the
  // automatic pause runs earlier in the frame) must still hold the step.
  subscriptions().Add(EventSystem::PauseStateEvent().Subscribe(
      [this](const void*, const EventSignalStateEventArgs& e) { PauseStateListener(e); }));
}

void MediaPlayerObj::Start() {
  startCalled_ = true;
  if (!heldBeforeStart_) Begin();  // else it begins at the resume
}

void MediaPlayerObj::Begin() {
  began_ = true;
  timer = 0;
  if (!media.musicTrackPath.empty())
    AudioSystem::PlayAudio(TrackType::Music, AudioSystem::LoadClip(media.musicTrackPath), false, AudioFade::None,
                           false);
  if (!media.narrativeTrackPath.empty()) {
    if (auto clip = AudioSystem::LoadClip(media.narrativeTrackPath)) {
      AudioSystem::PlayAudio(TrackType::Narrative, clip, false, AudioFade::None, false);
      duration = static_cast<float>(clip->length()) - kEndLeadS;
    }
  }
  subscriptions().Add(
      AudioSystem::RewindCallback().Subscribe([this](const void*, const RewindEventArgs& e) { Rewind(e); }));
  update = true;
}

void MediaPlayerObj::Update() {
  if (!update) return;
  timer += world().clock().deltaTime;
  if (timer < duration) return;
  update = false;
  EventSystem::EndMediaEvent();
  subscriptions().Clear();
  world().scene().Destroy(&gameObject());
}

void MediaPlayerObj::PauseStateListener(const EventSignalStateEventArgs& e) {
  if (!began_) {
    if (e.PauseState == PauseState::Paused) heldBeforeStart_ = true;
    if (e.PauseState == PauseState::Resumed && heldBeforeStart_) {
      heldBeforeStart_ = false;
      if (startCalled_) Begin();  // else its first frame begins it
    }
    return;
  }
  if (e.PauseState == PauseState::Paused)
    Pause();
  else if (e.PauseState == PauseState::Resumed)
    Play();
}

void MediaPlayerObj::Rewind(const RewindEventArgs& e) { timer = RewindEventArgs::Apply(timer, e.Seconds); }

}  // namespace qor
