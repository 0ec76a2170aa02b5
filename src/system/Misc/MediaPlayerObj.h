#pragma once
// Plays one plain story step: starts its music and narration, counts its running time while
// gameplay runs, follows rewinds, and 5 s before the narration ends reports the end of the
// step to the event controller and removes itself. A pause that comes between its creation
// and its first frame holds the start until the resume.
#include "platform/scene/Component.h"
#include "system/AudioSystem/RewindEventArgs.h"
#include "system/ContentCreation/NewMedia.h"
#include "system/EventSystem/PauseState.h"

namespace qor {

class MediaPlayerObj : public platform::Component {
 public:
  // The next step starts this long before the narration ends.
  static constexpr float kEndLeadS = 5.0f;

  NewMedia media;
  int storyId = 0;
  int chapterId = 0;
  float duration = 0;
  float timer = 0;
  bool update = false;

  void Play() { update = true; }
  void Pause() { update = false; }

  void PauseStateListener(const EventSignalStateEventArgs& e);
  void Rewind(const RewindEventArgs& e);

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  // Starts the music and narration and the running time.
  void Begin();

  bool startCalled_ = false;
  bool began_ = false;
  bool heldBeforeStart_ = false;  // paused after creation, before it began
};

}  // namespace qor
