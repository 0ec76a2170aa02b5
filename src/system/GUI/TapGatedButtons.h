#pragma once
// The buttons around the screens that count a press only after the touch recogniser has
// reported a tap: each listens to the touch events, a tap sets its `interactable` flag and
// its press handler does nothing while the flag is false, so a swipe that ends on a button
// does not press it. The view clicks a button as the finger lifts, before the recogniser has
// classified the touch in the same frame; a click that finds the flag clear therefore waits
// for that touch's classification and counts when it turns out to be a tap. The interface
// click sounds with the view's click of every button (see Screens.cpp), so the handlers do
// not play it again; the play/pause button has its own sound.
#include "platform/scene/Component.h"
#include "system/GUI/UserInputController.h"

namespace qor::platform {
class Button;
}

namespace qor {

class TapGatedButton : public platform::Component {
 public:
  platform::Button* button = nullptr;
  bool interactable = false;

  // The press of the bound button.
  virtual void IsPressed();

 protected:
  void Awake() override;
  // The button's action, once the press counts.
  virtual void OnPress() = 0;
  // Whether a counted press clears the flag again.
  virtual bool ClearsAfterPress() const { return true; }
  void FireOwnTrigger(const char* trigger);
  static void PlayPauseSound();

 private:
  void OnTouch(const TouchEventArgs& e);
  bool clickWaiting_ = false;
};

// Starts a chapter from chapter select; elsewhere pauses, or rewinds 5 s and resumes.
class PlayPauseButton : public TapGatedButton {
 public:
  bool openedBefore = false;
  // The chapter's start: sound, playing flag, play button look, playmode, gameplay.
  static void StartChapter();

 protected:
  void OnPress() override;
};

class Rewind_Button : public TapGatedButton {
 public:
  bool openedBefore = false;

 protected:
  void OnPress() override;
};

// The back arrow of every screen.
class BackMenu_Button : public TapGatedButton {
 protected:
  void OnPress() override;
};

class ChapterReset_Button : public TapGatedButton {
 public:
  void IsPressed() override;

 protected:
  void OnPress() override;
  bool ClearsAfterPress() const override { return false; }
};

class Timeline_Button : public TapGatedButton {
 protected:
  void OnPress() override;
  bool ClearsAfterPress() const override { return false; }
};

}  // namespace qor
