/*
 * Builds a story's timeline as a column of event cards, opens one card at a time, scrolls the
 * column and takes it down again. TransitionIn starts the Entry routine, which loads the events
 * and hangs each new card under the one before; TransitionOut starts Exit, which removes them from
 * the last back. A press on a card goes to the column first, which closes the open card and
 * scrolls, and then to the card's own Opening routine. The routines overlap across frames, so each
 * is held in a handle that is cancelled before a new one replaces it, and closeFrames keeps
 * opening, closing and scrolling in step.
 */
#include "system/GUI/TimelineMenuController.h"

#include <algorithm>
#include <cmath>

#include "platform/assets/AssetStore.h"
#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SingleInstance.h"
#include "platform/text/Format.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Image.h"
#include "platform/ui/Input.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Sprites.h"
#include "platform/ui/Text.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewLibrary.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/ContentLoaderSystem/ContentLoaderSystem.h"
#include "system/GUI/AudioClipTypes.h"
#include "system/GUI/GUIManager.h"

namespace qor {

using platform::GameObject;

namespace {

constexpr const char* kToTimeline = "transitionChapterSelectToTimeline";
constexpr const char* kToChapterSelect = "transitionTimelineToChapterSelect";
constexpr const char* kToActive = "transitionTimelineToActive";
constexpr const char* kFromActive = "transitionActiveToTimeline";

// Resumes after n frames; zero or less passes straight through without waiting.
platform::Routine Frames(int n) {
  for (int i = 0; i < n; ++i) co_await platform::NextFrame();
}

void AnimateGUIOn(GameObject* o, const char* trigger) { GUIManager::AnimateGUI({o}, trigger, 0); }

// Null in gives null out, so callers need to check only the result.
platform::RectTransform* Rect(GameObject* o) { return o ? o->GetComponent<platform::RectTransform>() : nullptr; }

void SetText(GameObject* o, const std::string& text) {
  if (auto* t = o ? o->GetComponent<platform::Text>() : nullptr) t->text = text;
}

// The element's rectangle now, in reference units.
platform::Rect ReferenceRect(GameObject& o) {
  auto& view = platform::CurrentView();
  const platform::Rect w = view.WindowRect(o);
  // A scale of zero would divide by zero below, so 1 stands in for it. At scale 2, a window width
  // of 200 becomes 100 reference units.
  const float s = view.scale().scale > 0 ? view.scale().scale : 1;
  const platform::Vec2 p = view.scale().ToReference({w.x, w.y});
  return {p.x, p.y, w.w / s, w.h / s};
}

}  // namespace

// ---------------------------------------------------------------- one card

void TimelineEventController::Bind() {
  GameObject& root = gameObject();
  auto find = [&](const char* name) { return platform::FindByName(root, name); };
  dateText = find("TimelineEvent_Date");
  titleText = find("TimelineEvent_Title");
  eventInfoPanel = find("TimelineEvent_Info");
  eventButtonAnimator = find("TimelineEvent_Button");
  eventText = find("TimelineEvent_Text");
  eventBotBarImage = find("TimelineEvent_BotBar");
  eventTopBarImage = find("TimelineEvent_TopBar");
  eventCardScrollView = find("TimelineEvent_ScrollView");
  imageParent = find("TimelineEvent_Pictures");
  // Emptied first so that binding again does not list the same objects twice. Only elements that
  // were found go in, which is why TransitionIn can use the entries without a null check.
  colorsObjs.clear();
  for (const char* name : {"TimelineEvent_Line", "TimelineEvent_Dot", "TimelineEvent_BotBar", "TimelineEvent_Stripe"})
    if (GameObject* o = find(name)) colorsObjs.push_back(o);
  Current_Animator = root.GetComponent<platform::Animator>();
}

// Has to come before TransitionIn, which reads the date and title from the data and resizes the
// column through the controller.
void TimelineEventController::Setup(const TimelimeEventData& data, TimelineMenuController& menu) {
  timelimeEventData = data;
  controller = &menu;
}

void TimelineEventController::AnimateGUI(const Elements& controllers, const std::string& trigger) {
  GUIManager::AnimateGUI(controllers, trigger, 0);
}

void TimelineEventController::TransitionIn() {
  const platform::Color colour = GUIManager::GetStoryColor(GUIManager::GetStoryIDInFocus());
  for (GameObject* o : colorsObjs)
    if (auto* img = o->GetComponent<platform::Image>()) img->color = colour;
  eventButton = eventButtonAnimator ? eventButtonAnimator->GetComponent<platform::Button>() : nullptr;
  // The subscription lives in buttonClick_ until TransitionOut resets it, so a card that is on its
  // way out no longer reacts to clicks.
  if (eventButton)
    buttonClick_ = eventButton->onClick.Subscribe([this](const void*, const platform::ClickEventArgs&) { EventButtonIsPressed(); });
  SetText(dateText, timelimeEventData.date);
  SetText(titleText, timelimeEventData.title);
  // Replaces the height that ContentPanelSize set at the start of Entry with the one for closed
  // cards.
  if (controller) controller->EventChangeContentPanelSize(0);
  AnimateGUI({&gameObject(), eventButtonAnimator, dateText, titleText}, kToTimeline);
}

void TimelineEventController::TransitionOut() {
  buttonClick_.Reset();
  AnimateGUI({eventButtonAnimator, &gameObject(), dateText, titleText}, kToChapterSelect);
}

void TimelineEventController::EventButtonIsPressed() {
  // A finger that scrolled the column lifts over the card it started on: no press.
  if (controller && controller->TouchScrolled()) return;
  AudioSystem::PlayAudio(TrackType::GUI, AudioSystem::LoadActionAudio(AudioClipTypes::Click), false, AudioFade::None,
                         true);
  Press();
}

// Also called by OpenNeighbour, which therefore skips the scroll check and the click sound of
// EventButtonIsPressed.
void TimelineEventController::Press() {
  // This flip does not decide the final state: Opening switches the button off in either case, and
  // CloseEvent switches it on again.
  if (eventButton) eventButton->interactable = !eventButton->interactable;
  // Only a card opened before this one has to close first; the column's scroll marks the
  // first opening as it starts, so ask before.
  waitForClose_ = controller && controller->firstEventOpened;
  // The column goes first because the card it closes may be this very one, and CloseEvent cancels
  // opening_. In the other order it would stop the routine started on the next line.
  if (controller) controller->OpenEvent(*this);
  OpenEvent();
}

void TimelineEventController::OpenEvent() {
  // Stops an opening still under way, so that two routines never add pictures to the same card.
  opening_.Cancel();
  opening_ = StartRoutine(Opening());
}

// Opening and closing share this list, so each part sent to the active state is also sent back.
TimelineEventController::Elements TimelineEventController::OpenParts() const {
  return {eventButtonAnimator, eventText, eventBotBarImage, eventCardScrollView, eventTopBarImage, dateText, titleText};
}

platform::Routine TimelineEventController::Opening() {
  if (eventButton) eventButton->interactable = false;
  // The card opened before closes meanwhile.
  if (controller && waitForClose_) co_await Frames(controller->closeFrames);
  world().log().Info("OPEN");
  SetText(eventText, timelimeEventData.eventText);
  if (!timelimeEventData.imagePaths.empty()) {
    // Pictures of an earlier opening that have not gone yet go now, so none is shown twice.
    deleteLater_.Cancel();
    DeleteImages();
    // A picture is skipped when the column, its library, the picture row or the sprite is missing.
    // Since only created pictures enter the list, a skipped one leaves no gap in the row.
    auto* menu = controller;
    for (const std::string& path : timelimeEventData.imagePaths) {
      if (!menu || !menu->library || !imageParent || !platform::CurrentSprites().Get(path)) continue;
      GameObject* picture = menu->library->Instantiate(pictureTemplate, *imageParent);
      if (!picture) continue;
      if (auto* img = picture->GetComponentInChildren<platform::Image>()) img->sprite = path;
      images.push_back(picture);
    }
    // Has to wait for the whole loop, because the width of each picture depends on how many there
    // are.
    ArrangePictures();
  }
  AnimateGUI(OpenParts(), kToActive);
}

// Side by side across the picture row, each as wide as its share and 16:9.
void TimelineEventController::ArrangePictures() {
  auto* row = Rect(imageParent);
  if (!row || images.empty()) return;
  constexpr float kGap = 24;
  const float n = static_cast<float>(images.size());
  // In a row 1000 wide and 270 high, two pictures get (1000 - 24) / 2 = 488 each. At 16:9 that
  // would be 274.5 high, so the height is limited to 270 and the width shrinks to 480. The pair
  // with its gap takes 984, which leaves a margin of 8 on either side and puts the pictures at x =
  // 8 and x = 512.
  const float width = (row->sizeDelta.x - kGap * (n - 1)) / n;
  const float height = std::min(row->sizeDelta.y, width * 9 / 16);
  const float fitted = height * 16 / 9;
  const float left = (row->sizeDelta.x - (fitted * n + kGap * (n - 1))) / 2;
  for (std::size_t i = 0; i < images.size(); ++i) {
    auto* rt = Rect(images[i]);
    if (!rt) continue;
    // With anchors and pivot all at the (0, 0) corner, the position below is the plain offset of
    // the picture's corner from the row's corner.
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->pivot = {0, 0};
    rt->sizeDelta = {fitted, height};
    rt->anchoredPosition = {left + static_cast<float>(i) * (fitted + kGap), (row->sizeDelta.y - height) / 2};
  }
}

void TimelineEventController::CloseEvent() {
  // A card closed while its opening still waits must not go on to play the active animation
  // afterwards.
  opening_.Cancel();
  if (eventButton) eventButton->interactable = true;
  AnimateGUI(OpenParts(), kFromActive);
  deleteLater_.Cancel();
  // The pictures stay for kDeleteImagesSeconds so that they do not vanish as soon as the closing
  // animation starts. Opening cancels this timer when it has pictures of its own to show.
  deleteLater_ = StartRoutine(DeleteImagesLater());
}

platform::Routine TimelineEventController::DeleteImagesLater() {
  co_await platform::WaitSeconds(kDeleteImagesSeconds);
  DeleteImages();
}

void TimelineEventController::DeleteImages() {
  for (GameObject* o : images) world().scene().DestroyImmediate(o);
  // The pointers are dead after the loop above, so the list must not outlive it; an empty list
  // makes a second call harmless.
  images.clear();
}

void TimelineEventController::ReverseInfoPanel(float r) {
  // Entry passes 1 and -1 in turn, so an x of 40 stays 40 on one card and becomes -40 on the next.
  // The factor applies to the current position, so a second call with -1 would move the panel
  // back.
  if (auto* rt = Rect(eventInfoPanel)) rt->anchoredPosition = {rt->anchoredPosition.x * r, rt->anchoredPosition.y};
  // Cards that are not mirrored keep the text alignment of the template.
  if (r >= 0) return;
  for (GameObject* o : {dateText, titleText})
    if (auto* t = o ? o->GetComponent<platform::Text>() : nullptr) {
      t->align = platform::TextAlign::Right;
      t->valign = platform::TextVAlign::Top;
    }
}

// ---------------------------------------------------------------- the column

TimelineMenuController* TimelineMenuController::Instance() {
  return platform::SingleInstance<TimelineMenuController>::Get();
}

// Returns false when the panel, its rectangle or the bottom bar is missing, before any
// subscription is made. Each successful call adds its subscriptions to the earlier ones, so one
// call per controller is enough.
bool TimelineMenuController::Bind(platform::ViewLibrary& screens) {
  auto& w = world();
  library = &screens;
  TimelineContent_Panel = platform::FindInScene(w, "TimelineContent_Panel");
  TimelineBotBar_Image = platform::FindInScene(w, "TimelineBotBar_Image");
  rectTransform = Rect(TimelineContent_Panel);
  header_ = platform::FindInScene(w, "Timeline_Header");
  footer_ = platform::FindInScene(w, "Timeline_Footer");
  if (!TimelineContent_Panel || !TimelineBotBar_Image || !rectTransform) {
    w.log().Warning("[Timeline] The screens have no timeline content panel or bottom bar; the timeline stays empty.");
    return false;
  }
  // The background's own button closes the open card; it makes no click, since a finger
  // that scrolled the column lifts over it too.
  if (!TimelineContent_Panel->GetComponent<platform::Button>()) TimelineContent_Panel->AddComponent<platform::Button>();
  // The panel's resting position, read before anything scrolls it. Entry returns the column to it,
  // and OnPointer uses it as the upper limit.
  contentTop_ = rectTransform->anchoredPosition.y;
  const auto* frame = Rect(TimelineContent_Panel->parent());
  // The part of the frame below the resting position: a frame 1000 high with contentTop_ at 120
  // shows 880. Never negative.
  viewportHeight_ = frame ? std::max(0.0f, frame->sizeDelta.y - contentTop_) : 0;
  auto step = [this](GameObject* o, int by) {
    if (auto* b = o ? o->GetComponent<platform::Button>() : nullptr)
      subscriptions().Add(b->onClick.Subscribe([this, by](const void*, const platform::ClickEventArgs&) { OpenNeighbour(by); }));
  };
  step(platform::FindInScene(w, "Timeline_PrevButton"), -1);
  step(platform::FindInScene(w, "Timeline_NextButton"), 1);
  // This subscription stays on whatever screen is showing; OnPointer itself ignores touches that
  // start outside the timeline.
  subscriptions().Add(
      platform::CurrentInput().pointer.Subscribe([this](const void*, const platform::PointerEventArgs& e) { OnPointer(e); }));
  return true;
}

int TimelineMenuController::EventCount() const {
  return timelineEventHolder ? static_cast<int>(timelineEventHolder->events.size()) : 0;
}

float TimelineMenuController::ContentY() const { return rectTransform ? rectTransform->anchoredPosition.y : 0; }
float TimelineMenuController::ContentHeight() const { return rectTransform ? rectTransform->sizeDelta.y : 0; }

// The column's background and the header and footer that cover what scrolls past the panel
// take touches only while the timeline shows; hidden, they would catch chapter select's.
void TimelineMenuController::SetTouchable(bool on) {
  for (GameObject* o : {TimelineContent_Panel, header_, footer_})
    if (auto* img = o ? o->GetComponent<platform::Image>() : nullptr) img->raycastTarget = on;
}

void TimelineMenuController::SetContentHeight(float height) {
  if (rectTransform) rectTransform->sizeDelta.y = height;
}

// The height follows the number of events in the holder, not the cards created so far: three
// events with one open give 3 * kCardHeight + kOpenCardExtra.
void TimelineMenuController::EventChangeContentPanelSize(float activeEventSize) {
  SetContentHeight(static_cast<float>(EventCount()) * kCardHeight + activeEventSize);
}

void TimelineMenuController::ContentPanelSize() { SetContentHeight(static_cast<float>(EventCount()) * kFullCardHeight); }

// A count of frames, not seconds: 5 events at 10 exitCardFrames give 5 * 10 + 10 = 60, plus
// closeFrames if a card is open. Exit calls this before closing the card, since closing clears
// openEvent.
void TimelineMenuController::SetWaitDuration() {
  waitDuration = static_cast<float>(EventCount() * exitCardFrames + exitCardFrames) +
                 (openEvent ? static_cast<float>(closeFrames) : 0.0f);
}

void TimelineMenuController::TransitionIn() {
  if (auto* b = TimelineContent_Panel ? TimelineContent_Panel->GetComponent<platform::Button>() : nullptr)
    contentClick_ = b->onClick.Subscribe([this](const void*, const platform::ClickEventArgs&) {
      // A finger that scrolled the column also ends in a click on the background, and that must
      // not close the card.
      if (!scrolled_) CloseCurrentEvent();
    });
  // A quick return while the last exit still removes cards: it stops, and its cards go now.
  exit_.Cancel();
  entry_.Cancel();
  scroll_.Cancel();
  entry_ = StartRoutine(Entry());
}

void TimelineMenuController::LoadHolder() {
  // Dropped first, so that a failed load leaves an empty timeline rather than the previous story's
  // events. The two early returns below are silent; an empty path, a missing asset store or a
  // failed load logs the warning.
  timelineEventHolder.reset();
  if (!ContentLoaderSystem::instance()) return;
  const auto& stories = ContentLoaderSystem::StoryList();
  const int story = GUIManager::GetStoryIDInFocus();
  if (story < 0 || story >= static_cast<int>(stories.size())) return;
  const std::string& path = stories[static_cast<std::size_t>(story)].timelineEvents;
  auto* assets = world().services().Find<platform::AssetStore>();
  if (!path.empty() && assets) timelineEventHolder = assets->Load<TimelineEventHolder>(path);
  if (!timelineEventHolder)
    world().log().Warning("[Timeline] No timeline events for story " + std::to_string(story) + " at '" + path + "'.");
}

// The last created first, so that no card goes with the subtree of one before it.
void TimelineMenuController::DestroyCards() {
  for (auto it = events.rbegin(); it != events.rend(); ++it) world().scene().DestroyImmediate(&(*it)->gameObject());
  // The list and openEvent point at cards that no longer exist, so both are cleared together with
  // them.
  events.clear();
  openEvent = nullptr;
}

platform::Routine TimelineMenuController::Entry() {
  // Takes away what a cancelled Exit or Entry left behind, before the first wait.
  DestroyCards();
  co_await Frames(entryFrames);
  firstEventOpened = false;
  events.clear();
  if (rectTransform) rectTransform->anchoredPosition.y = contentTop_;
  SetTouchable(true);
  AnimateGUIOn(TimelineBotBar_Image, kToTimeline);
  LoadHolder();
  ContentPanelSize();
  // Without events, library or panel the timeline shows as an empty column; the bar and touch
  // handling above are already in place.
  if (!timelineEventHolder || !library || !TimelineContent_Panel) {
    co_await platform::NextFrame();
    co_return;
  }
  GameObject* parent = TimelineContent_Panel;
  float r = 1;
  // The routine's own copy stays valid over the waits between cards, whatever happens to the
  // holder meanwhile.
  const std::vector<TimelimeEventData> list = timelineEventHolder->events;
  for (const TimelimeEventData& data : list) {
    GameObject* cardObject = library->Instantiate(eventCardTemplate, *parent);
    if (!cardObject) {
      world().log().Warning("[Timeline] The screens have no event card template '" + eventCardTemplate + "'.");
      break;
    }
    auto& card = cardObject->AddComponent<TimelineEventController>();
    // The order matters: Bind finds the elements, Setup supplies data and controller, and
    // TransitionIn uses both.
    card.Bind();
    card.Setup(data, *this);
    card.TransitionIn();
    // The next card is created under this one's top point, so the cards form a chain. Without a
    // top point the parent stays the same.
    if (GameObject* top = card.GetTopPoint()) parent = top;
    card.ReverseInfoPanel(r);
    r = -r;
    // No wait lies between creating the card and listing it, so an Entry cancelled at a wait
    // leaves no card that DestroyCards cannot find.
    events.push_back(&card);
    co_await Frames(cardFrames);
  }
}

void TimelineMenuController::OpenEvent(TimelineEventController& card) {
  // Closing comes before openEvent is set, or the new card would be closed; the scroll comes
  // after, because it looks at openEvent.
  CloseCurrentEvent();
  openEvent = &card;
  MoveEventToMiddleOfScreen();
  EventChangeContentPanelSize(kOpenCardExtra);
}

void TimelineMenuController::CloseCurrentEvent() {
  if (!openEvent) return;
  openEvent->CloseEvent();
  openEvent = nullptr;
}

void TimelineMenuController::MoveEventToMiddleOfScreen() {
  scroll_.Cancel();
  scroll_ = StartRoutine(Scroll());
}

platform::Routine TimelineMenuController::Scroll() {
  // From the second opening on, the scroll waits until the earlier card has had closeFrames to
  // close, so that positions are measured afterwards. The flag holds until the next Entry.
  if (firstEventOpened) co_await Frames(closeFrames);
  else firstEventOpened = true;
  // Checked after the wait, because the card may have been closed during it.
  if (!openEvent || !TimelineBotBar_Image || !rectTransform) co_return;
  world().log().Info("LERP");
  const platform::Rect bar = ReferenceRect(*TimelineBotBar_Image);
  const platform::Rect card = ReferenceRect(openEvent->gameObject());
  // The shift that brings the card's y to the far edge of the bar: a bar at 100 with height 20 and
  // a card at 300 give 120 - 300 = -180.
  const float d = bar.y + bar.h - card.y;
  world().log().Info(platform::Format("{0:F1}", d));
  const float start = rectTransform->anchoredPosition.y;
  if (scrollFrames <= 0) {
    rectTransform->anchoredPosition.y = start + d;
    co_return;
  }
  // With d = -180 and 30 frames the column moves by -6 a frame. The last step sets start + d
  // directly, so rounding in the small steps does not add up.
  for (int step = 1; step <= scrollFrames; ++step) {
    co_await platform::NextFrame();
    rectTransform->anchoredPosition.y =
        step == scrollFrames ? start + d : rectTransform->anchoredPosition.y + d / static_cast<float>(scrollFrames);
  }
}

void TimelineMenuController::OpenNeighbour(int step) {
  if (events.empty()) return;
  int at = -1;
  for (std::size_t i = 0; i < events.size(); ++i)
    if (events[i] == openEvent) at = static_cast<int>(i);
  // With no card open, either button opens the first one. At the ends nothing wraps round: with
  // five cards and the last open, a step of 1 gives 5 and is ignored.
  const int next = at < 0 ? 0 : at + step;
  if (next < 0 || next >= static_cast<int>(events.size())) return;
  events[static_cast<std::size_t>(next)]->Press();
}

void TimelineMenuController::TransitionOut() {
  // Stopped first, so that Entry does not add cards while Exit removes them.
  entry_.Cancel();
  exit_.Cancel();
  contentClick_.Reset();
  // A drag still under way lets go of the column here.
  tracking_ = false;
  exit_ = StartRoutine(Exit());
}

platform::Routine TimelineMenuController::Exit() {
  SetWaitDuration();
  if (openEvent) {
    CloseCurrentEvent();
    EventChangeContentPanelSize(kOpenCardExtra);
    co_await Frames(closeFrames);
  }
  // The scroll would otherwise go on moving the column while its cards are being removed.
  scroll_.Cancel();
  // The last card first: each hangs under the one before it.
  if (timelineEventHolder) {
    while (!events.empty()) {
      TimelineEventController* card = events.back();
      card->TransitionOut();
      co_await Frames(exitCardFrames);
      // Unlisted only after the wait: if TransitionIn cancels Exit in between, the card is still
      // in events and Entry's DestroyCards removes it.
      events.pop_back();
      world().scene().DestroyImmediate(&card->gameObject());
    }
  }
  // Covers the case without a holder, where the loop above was skipped; otherwise the list is
  // already empty.
  DestroyCards();
  SetTouchable(false);
  AnimateGUIOn(TimelineBotBar_Image, kToChapterSelect);
}

void TimelineMenuController::OnPointer(const platform::PointerEventArgs& e) {
  using platform::PointerPhase;
  if (e.phase == PointerPhase::Down) {
    // Reset only by a new touch, not when the finger lifts, so that the click following a drag can
    // still tell that the column was scrolled.
    scrolled_ = false;
    tracking_ = false;
    if (GUIManager::CurrentGUIState() != GUIState::Timeline || !rectTransform || !TimelineContent_Panel) return;
    const platform::Vec2 p = platform::CurrentView().scale().ToReference(e.position);
    auto* frame = TimelineContent_Panel->parent();
    if (!frame) return;
    const platform::Rect f = ReferenceRect(*frame);
    // A touch counts only inside the frame and below contentTop_, so one that starts on the strip
    // above the column does not drag it.
    if (p.x < f.x || p.x > f.x + f.w || p.y < f.y + contentTop_ || p.y > f.y + f.h) return;
    tracking_ = true;
    touchStart_ = p;
    touchStartY_ = rectTransform->anchoredPosition.y;
    return;
  }
  if (!tracking_ || !rectTransform) return;
  const platform::Vec2 p = platform::CurrentView().scale().ToReference(e.position);
  const float dy = p.y - touchStart_.y;
  // Movement up to kDragDeadZone still passes for a press. Beyond it the finger takes over, and an
  // automatic scroll stops so that the two do not both move the column.
  if (!scrolled_ && std::fabs(dy) > kDragDeadZone) {
    scrolled_ = true;
    scroll_.Cancel();
  }
  if (scrolled_) {
    // Up to the top of the column, down to its end; a column moved past them by opening a
    // card may stay where it is.
    const float lowest = std::min(touchStartY_, contentTop_ - std::max(0.0f, ContentHeight() - viewportHeight_));
    const float highest = std::max(touchStartY_, contentTop_);
    // With contentTop_ 100, content 1500 and viewport 900, the lower limit is 100 - 600 = -500: a
    // touch starting at -450 and moving by -100 stops at -500. Content shorter than the viewport
    // gives a limit of contentTop_ itself. The position is worked out from the start of the touch
    // each time, so the dead zone is not lost from the movement.
    rectTransform->anchoredPosition.y = std::clamp(touchStartY_ + dy, lowest, highest);
  }
  if (e.phase == PointerPhase::Up) tracking_ = false;
}

}  // namespace qor
