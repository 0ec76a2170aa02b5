#pragma once
// The history timeline of the focused story: a column of dated event cards that alternate
// left and right of a central line, under the screen's header. `TimelineMenuController`
// builds the column on entry (45 frames after the screen change, then one card every 5
// frames, each card hanging under the top bar of the card before it, so that an opened card
// pushes the ones below it down) and removes it on exit (the open card closes first, then one
// card every 10 frames, the last first); `waitDuration` tells the screen change how many
// frames that takes. One `TimelineEventController` drives each card: tapping it opens it to
// show its text and pictures, and the column scrolls it up to the header's bar; a tap on the
// background, another card or the exit closes it. A finger dragged over the column scrolls
// it; the Før and Efter buttons open the previous and next event.
//
// The holder of the story in focus is loaded anew on every entry; a story without one shows
// an empty column. Pictures whose sprite does not exist are left out.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Routine.h"
#include "platform/scene/Component.h"
#include "platform/ui/Geometry.h"
#include "system/ContentCreation/TimelineEventHolder.h"

namespace qor::platform {
class Animator;
class Button;
class GameObject;
class RectTransform;
class ViewLibrary;
struct PointerEventArgs;
}  // namespace qor::platform

namespace qor {

class TimelineMenuController;

class TimelineEventController : public platform::Component {
 public:
  using Elements = std::vector<platform::GameObject*>;

  platform::GameObject* dateText = nullptr;
  platform::GameObject* titleText = nullptr;
  platform::GameObject* eventInfoPanel = nullptr;
  platform::GameObject* eventButtonAnimator = nullptr;
  platform::GameObject* eventText = nullptr;
  platform::GameObject* eventBotBarImage = nullptr;
  platform::GameObject* eventTopBarImage = nullptr;
  platform::GameObject* eventCardScrollView = nullptr;
  platform::GameObject* imageParent = nullptr;
  std::string pictureTemplate = "TimelinePicture";
  Elements colorsObjs;
  platform::Animator* Current_Animator = nullptr;
  TimelimeEventData timelimeEventData;
  TimelineMenuController* controller = nullptr;
  platform::Button* eventButton = nullptr;
  Elements images;

  // Finds the card's parts among its descendants by their template names; call it before
  // the next card hangs under this one.
  void Bind();
  void Setup(const TimelimeEventData& data, TimelineMenuController& menu);
  void TransitionIn();
  void TransitionOut();
  // The card button: the click, then the card opens (a finger that scrolled the column
  // presses nothing).
  void EventButtonIsPressed();
  // Opens the card as a press does, without the click.
  void Press();
  // Starts the opening routine.
  void OpenEvent();
  void CloseEvent();
  void DeleteImages();
  platform::GameObject* GetTopPoint() const { return eventTopBarImage; }
  // Mirrors the info panel to the other side of the line for r < 0.
  void ReverseInfoPanel(float r);
  static void AnimateGUI(const Elements& controllers, const std::string& trigger);

  // Seconds after closing before the pictures go.
  static constexpr float kDeleteImagesSeconds = 3;

 private:
  platform::Routine Opening();
  platform::Routine DeleteImagesLater();
  Elements OpenParts() const;
  void ArrangePictures();
  platform::Subscription buttonClick_;
  platform::RoutineHandle opening_, deleteLater_;
  bool waitForClose_ = true;  // the opening waits for an earlier card to close
};

class TimelineMenuController : public platform::Component {
 public:
  // Frame counts of the entry, the card steps, the wait for a closing card, the scroll and
  // the exit's card steps; heights in reference units per card.
  int entryFrames = 45;
  int cardFrames = 5;
  int closeFrames = 45;
  int scrollFrames = 30;
  int exitCardFrames = 10;
  static constexpr float kCardHeight = 250;
  static constexpr float kFullCardHeight = 350;
  static constexpr float kOpenCardExtra = 1400;
  // Reference units a finger moves before the touch scrolls instead of tapping.
  static constexpr float kDragDeadZone = 24;

  std::string eventCardTemplate = "TimelineEvent";
  platform::ViewLibrary* library = nullptr;
  platform::GameObject* TimelineContent_Panel = nullptr;
  platform::GameObject* TimelineBotBar_Image = nullptr;
  std::optional<TimelineEventHolder> timelineEventHolder;
  std::vector<TimelineEventController*> events;
  platform::RectTransform* rectTransform = nullptr;
  TimelineEventController* openEvent = nullptr;
  float waitDuration = 0;
  bool firstEventOpened = false;

  static TimelineMenuController* Instance();
  // Takes the content panel (giving it the button that closes the open card), the bottom
  // bar, the Før/Efter buttons and the card template from the built screens; false (logged)
  // when the screens lack them.
  bool Bind(platform::ViewLibrary& screens);

  void TransitionIn();
  void TransitionOut();
  void OpenEvent(TimelineEventController& card);
  void CloseCurrentEvent();
  void EventChangeContentPanelSize(float activeEventSize);
  void ContentPanelSize();
  void SetWaitDuration();
  float GetWaitDuration() const { return waitDuration; }
  void MoveEventToMiddleOfScreen();
  // Opens the event `step` places after the open one (the first when none is open).
  void OpenNeighbour(int step);

  // The number of events of the loaded holder (0 without one).
  int EventCount() const;
  // The content's top in reference units (its anchored position) and its height.
  float ContentY() const;
  float ContentHeight() const;
  // Whether the touch now down (or the last one) has scrolled the column.
  bool TouchScrolled() const { return scrolled_; }

 private:
  platform::Routine Entry();
  platform::Routine Exit();
  platform::Routine Scroll();
  void LoadHolder();
  void DestroyCards();
  void SetContentHeight(float height);
  void SetTouchable(bool on);
  void OnPointer(const platform::PointerEventArgs& e);
  platform::RoutineHandle entry_, exit_, scroll_;
  platform::Subscription contentClick_;
  platform::GameObject* header_ = nullptr;
  platform::GameObject* footer_ = nullptr;
  float contentTop_ = 0;       // the authored top of the column
  float viewportHeight_ = 0;   // the column's visible height
  bool tracking_ = false, scrolled_ = false;
  platform::Vec2 touchStart_;
  float touchStartY_ = 0;
};

}  // namespace qor
