/*
 * Drives the app's screens as a state machine: static calls reach the single GUIManager, and a
 * typical transition shows the arriving elements, switches buttons off, fires animator triggers,
 * records the new GUIState and later hides what has left. BindScreens fills the element lists that
 * the transitions address by position, so it has to run first. Story cards and dots are then built
 * from the story list, and swipes keep the card order, storyInFocusID and chapterInFocusID in
 * step. swipeIsAllowed blocks swipes while a change is running.
 */
#include "system/GUI/GUIManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "platform/assets/AssetStore.h"
#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SingleInstance.h"
#include "platform/services/Settings.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Controls.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/ViewLibrary.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/ContentLoaderSystem/ContentLoaderSystem.h"
#include "system/GUI/AudioClipTypes.h"
#include "system/GUI/BlurVolume.h"
#include "system/GUI/ChoiceCard.h"
#include "system/GUI/LowPolySystem.h"
#include "system/GUI/OptionsMenuController.h"
#include "system/GUI/PromptSystem.h"
#include "system/GUI/StoryCard.h"
#include "system/GUI/TimelineMenuController.h"
#include "system/GUI/UpdateGUITimeline.h"
#include "system/SaveSystem/SaveGameManager.h"
#include "system/Shared/MissingInstance.h"

namespace qor {

using platform::GameObject;
using platform::Routine;

namespace {

constexpr FacadeInfo kFacade{"[GUI] ", "GUIManager", "place one in the first scene"};
// The static operations test the result for null and then do nothing or give a neutral value, so a
// call without a GUIManager in the scene falls through.
GUIManager* Required(std::string_view operation) { return Require(GUIManager::Instance(), kFacade, operation); }

const char* const kTriggerSplashToMainMenu = "transitionSplashToMainMenu";
const char* const kTriggerMainMenuToChapterSelect = "transitionMainMenuToChapterSelect";
const char* const kTriggerChapterSelectToMainMenu = "transitionChapterSelectToMainMenu";
const char* const kTriggerChapterSelectToPlaymode = "transitionChapterSelectToPlaymode";
const char* const kTriggerPlaymodeToChapterSelect = "transitionPlaymodeToChapterSelect";
// ResetTutorials forgets exactly these names. A new name passed to ShowTutorialOnce has to be
// added here too, or its seen mark would survive a reset.
const char* const kTutorials[] = {"START_TUTORIAL", "CHAPTER_SELECT_TUTORIAL", "TIMELINE_TUTORIAL"};

// A component's alive token stands in for its object. An object without components gives an empty
// token, which already counts as expired, so delayed work skips such an object.
std::weak_ptr<void> Token(GameObject* o) {
  if (!o || o->components().empty()) return {};
  return o->components().front()->AliveToken();
}

template <class T>
void SetEnabled(GameObject& o, bool state) {
  if (auto* c = o.GetComponent<T>()) c->SetEnabled(state);
}

// Showing and hiding switches the drawing components, not the object itself, so its animator and
// its children are left alone while it is hidden.
void ApplyActivation(GameObject& o, bool state) {
  SetEnabled<platform::Image>(o, state);
  SetEnabled<platform::RawImage>(o, state);
  SetEnabled<platform::Text>(o, state);
}

// Besides the button it sets whether the image catches touches and whether a slider can be moved.
// A story card's button stays uninteractable while the focused story ID is at or past
// NUMBER_OF_AVAILABLE_STORIES; its image still follows `state`.
void ApplyButtonState(GameObject& o, bool state) {
  if (auto* b = o.GetComponent<platform::Button>()) {
    const bool lockedStory = o.GetComponent<StoryCardButton>() &&
                             GUIManager::GetStoryIDInFocus() >= GUIManager::NUMBER_OF_AVAILABLE_STORIES;
    b->interactable = lockedStory ? false : state;
  }
  if (auto* img = o.GetComponent<platform::Image>()) img->raycastTarget = state;
  if (auto* s = o.GetComponent<platform::Slider>()) s->interactable = state;
}

using Elements = GUIManager::Elements;
using Tokens = std::vector<std::weak_ptr<void>>;

// `elements` and `alive` are parallel lists, index for index. They are taken by value because the
// routine outlives the call that started it, and an element destroyed during the wait is skipped
// instead of dereferenced.
Routine DelayedActivation(Elements elements, Tokens alive, bool state, int frames) {
  co_await platform::WaitFrames(frames);
  for (std::size_t i = 0; i < elements.size(); ++i)
    if (!alive[i].expired()) ApplyActivation(*elements[i], state);
}

// Waits in real time, so a changed game time scale does not hold back the buttons; the liveness
// check is that of DelayedActivation.
Routine DelayedButtons(Elements elements, Tokens alive, bool state, float seconds) {
  co_await platform::WaitSecondsRealtime(seconds);
  for (std::size_t i = 0; i < elements.size(); ++i)
    if (!alive[i].expired()) ApplyButtonState(*elements[i], state);
}

void Append(Elements& to, const Elements& from) { to.insert(to.end(), from.begin(), from.end()); }

// Every object below `root` (not itself), depth first.
void AddDescendants(GameObject* root, Elements& into) {
  if (!root) return;
  for (auto& c : root->children()) {
    into.push_back(c.get());
    AddDescendants(c.get(), into);
  }
}

}  // namespace

// --- view operations -------------------------------------------------------------------------

void GUIManager::AnimateGUI(const Elements& elements, const std::string& trigger, float addedspeed) {
  // Null elements and elements without an animator are passed over, so callers can hand in picked
  // lists with gaps. The speed is written on each call: an added speed of 0.5 runs the animator at
  // 1.5, and a later call with 0 brings it back to 1.
  for (GameObject* o : elements) {
    auto* a = o ? o->GetComponent<platform::Animator>() : nullptr;
    if (!a) continue;
    a->SetTrigger(trigger);
    a->speed = 1 + addedspeed;
  }
}

std::vector<std::weak_ptr<void>> GUIManager::Tokens(const Elements& elements) const {
  std::vector<std::weak_ptr<void>> out;
  out.reserve(elements.size());
  for (GameObject* o : elements) out.push_back(Token(o));
  return out;
}

// Nulls are erased before the tokens are made, which keeps both lists the same length and lets the
// routine dereference each live entry. A delay of 0 acts at once, before the call returns;
// transitions use that to show elements before triggering them, and a delay to hide them after
// their exit animation.
void GUIManager::ToogleAObjActivation(const Elements& elements, bool state, int frameDelay) {
  Elements live = elements;
  std::erase(live, nullptr);
  if (frameDelay <= 0) {
    for (GameObject* o : live) ApplyActivation(*o, state);
    return;
  }
  StartRoutine(DelayedActivation(live, Tokens(live), state, frameDelay));
}

// Works like ToogleAObjActivation, with seconds in place of frames. Many transitions call it
// twice: at once with false, so that the old screen's buttons take no second tap, then with true
// and a delay for the buttons of the new screen.
void GUIManager::ChangeButtonStates(const Elements& elements, bool state, float delay) {
  Elements live = elements;
  std::erase(live, nullptr);
  if (delay <= 0) {
    for (GameObject* o : live) ApplyButtonState(*o, state);
    return;
  }
  StartRoutine(DelayedButtons(live, Tokens(live), state, delay));
}

void GUIManager::SetFlag(GameObject* element, const std::string& flag, bool value) {
  if (auto* a = element ? element->GetComponent<platform::Animator>() : nullptr) a->SetBool(flag, value);
}

// --- binding -------------------------------------------------------------------------------

void GUIManager::Awake() {
  chapterIsPlaying = false;
  subscriptions().Add(UserInputController::TouchEventCallback().Subscribe(
      [this](const void* sender, const TouchEventArgs& e) { TouchInputListener(sender, e); }));
}

// Has to run before the cards are built and the transitions start, as both rely on the lists, the
// parents and `library` set here. It keeps a pointer to `screens`, which therefore has to outlive
// the manager's use of it.
void GUIManager::BindScreens(platform::ViewLibrary& screens) {
  library = &screens;
  auto& w = world();
  auto find = [&](const std::string& name) -> GameObject* {
    GameObject* o = platform::FindInScene(w, name);
    if (!o) w.log().Warning("[GUI] The screens have no element '" + name + "'.");
    return o;
  };
  const auto& groups = screens.Section("groups");
  // A missing element is stored as null rather than left out: the transitions address elements by
  // position, and a shorter list would shift the later ones onto wrong indices. Clearing first
  // lets the screens be bound again without doubled entries.
  auto group = [&](const char* name, Elements& into) {
    into.clear();
    if (!groups.contains(name)) return;
    for (auto& n : groups[name]) into.push_back(find(n.get<std::string>()));
  };
  group("splashScreenGUIElements", splashScreenGUIElements);
  group("mainMenuGUIElements", mainMenuGUIElements);
  group("chapterSelectGUIElements", chapterSelectGUIElements);
  group("playmodeGUIElements", playmodeGUIElements);
  group("optionsGUIElements", optionsGUIElements);
  group("timelineGUIElements", timelineGUIElements);
  group("storyChoiceGUIElements", storyChoiceGUIElements);
  group("playPauseGUIElements", playPauseGUIElements);
  group("confirmationGUIElements", confirmationGUIElements);
  group("optionsMenuGUIElements", optionsMenuGUIElements);
  group("storyColorObjs", storyColorObjs);
  Elements credits;
  group("optionsMenuCreditGUIElement", credits);
  optionsMenuCreditGUIElement = credits.empty() ? nullptr : credits.front();
  const auto& roles = screens.Section("templatesFor");
  // A role absent from the section gives null without a warning, while a role naming an element
  // the scene lacks is logged by `find`. The card, dot and choice card code tests these parents
  // for null before use.
  auto role = [&](const char* key) -> GameObject* {
    return roles.contains(key) ? find(roles[key].get<std::string>()) : nullptr;
  };
  storyCardParent = role("storyCardParent");
  storyDotParent = role("storyDotParent");
  choiceCardParent = role("choiceCardParent");
  chapterBarParent = role("chapterBarParent");
  // The blur object gets a BlurVolume when it has none yet, and needs the library to make its
  // clone.
  if (GameObject* blur = role("blurVolume")) {
    blurVolume = blur->GetComponent<BlurVolume>();
    if (!blurVolume) blurVolume = &blur->AddComponent<BlurVolume>();
    blurVolume->library = &screens;
  }
}

// --- lookups -------------------------------------------------------------------------------

GameObject* GUIManager::At(const Elements& list, std::size_t index) { return index < list.size() ? list[index] : nullptr; }

// Keeps a null for a position past the end, so the result has as many entries as positions were
// asked for, in that order. ChangeChapter relies on this when it takes entry 0 as the title.
Elements GUIManager::Pick(const Elements& list, std::initializer_list<std::size_t> positions) const {
  Elements out;
  for (std::size_t p : positions) out.push_back(At(list, p));
  return out;
}

// The front card is entry 0 of storyCardButtons; ChangeStory rotates the list to keep the focused
// story there. Before the cards exist this is null, and the two helpers below then give null or an
// empty list.
StoryCard* GUIManager::Card() const { return storyCardButtons.empty() ? nullptr : storyCardButtons.front(); }
GameObject* GUIManager::CardButton() const { return Card() ? Card()->storyCardButton : nullptr; }
Elements GUIManager::CardObjects() const { return Card() ? Card()->GetStoryObjects(true) : Elements{}; }

// chapterBars is refreshed from the front card when the main menu leads into chapter select, and
// again one frame after the way back. An index it lacks gives null.
GameObject* GUIManager::Bar(int index) const {
  return index >= 0 ? At(chapterBars, static_cast<std::size_t>(index)) : nullptr;
}

// The range test uses the chapter list as it stands, so the callers load the story's chapter
// assets first. With 4 chapters a saved 5 or -1 becomes 0 with a warning. With an empty list a
// saved value of 0 or more is returned unchanged, which is why the callers check the list before
// they index with it.
int GUIManager::ClampedSavedChapter(int storyID) {
  const int saved = SaveGameManager::GetSavedFocusedChapter(storyID);
  const auto& chapters = ContentLoaderSystem::ChapterList();
  if (saved >= 0 && (chapters.empty() || saved < static_cast<int>(chapters.size()))) return saved;
  world().log().Warning("[GUI] The saved focused chapter " + std::to_string(saved) + " of story " +
                        std::to_string(storyID) + " is outside its " + std::to_string(chapters.size()) +
                        " chapters; chapter 0 is shown.");
  return 0;
}

// --- static operations ------------------------------------------------------------------------

GUIManager* GUIManager::Instance() { return platform::SingleInstance<GUIManager>::Get(); }

GUIState GUIManager::CurrentGUIState() {
  auto* g = Required("CurrentGUIState");
  return g ? g->currentGUIState : GUIState::NoState;
}
void GUIManager::SetCurrentGUIState(GUIState state) {
  if (auto* g = Required("SetCurrentGUIState")) g->currentGUIState = state;
}
bool GUIManager::ChapterIsPlaying() {
  auto* g = Required("ChapterIsPlaying");
  return g && g->chapterIsPlaying;
}
void GUIManager::SetChapterIsPlaying(bool playing) {
  if (auto* g = Required("ChapterIsPlaying")) g->chapterIsPlaying = playing;
}
int GUIManager::GetStoryIDInFocus() {
  auto* g = Required("GetStoryIDInFocus");
  return g ? g->storyInFocusID : 0;
}
int GUIManager::GetChapterIDInFocus() {
  auto* g = Required("GetChapterIDInFocus");
  return g ? g->chapterInFocusID : 0;
}

// Null when the content loader is absent or the ID is out of range. The pointer leads into the
// loader's story list, so it holds only as long as that list is left alone.
const std::string* GUIManager::GetStoryName(int storyID) {
  if (!ContentLoaderSystem::instance()) return nullptr;
  const auto& stories = ContentLoaderSystem::StoryList();
  return storyID >= 0 && storyID < static_cast<int>(stories.size()) ? &stories[static_cast<std::size_t>(storyID)].storyName
                                                                   : nullptr;
}

// Falls back to opaque white, so callers can use the result without a check.
platform::Color GUIManager::GetStoryColor(int storyID) {
  if (!ContentLoaderSystem::instance()) return {1, 1, 1, 1};
  const auto& stories = ContentLoaderSystem::StoryList();
  return storyID >= 0 && storyID < static_cast<int>(stories.size()) ? stories[static_cast<std::size_t>(storyID)].storyColor
                                                                   : platform::Color{1, 1, 1, 1};
}

// Each use defines one operation that looks up the instance and calls the member of the same name
// with a leading underscore, so TransitionToOptionsMenu runs _TransitionToOptionsMenu. Without an
// instance the call ends there.
#define QOR_FORWARD(Name)                              \
  void GUIManager::Name() {                            \
    if (auto* g = Required(#Name)) g->_##Name();       \
  }
QOR_FORWARD(InitializeStoryCardButtons)
QOR_FORWARD(TransitionSplashToMainMenu)
QOR_FORWARD(TransitionMainMenuToChapterSelect)
QOR_FORWARD(TransitionChapterSelectToMainMenu)
QOR_FORWARD(TransitionChapterSelectToPlaymode)
QOR_FORWARD(TransitionPlaymodeToChapterSelect)
QOR_FORWARD(TransitionPlaymodeToStoryChoicePrompt)
QOR_FORWARD(TransitionStoryChoicePromptToStoryChoice)
QOR_FORWARD(TransitionStorychoiceToPlaymode)
QOR_FORWARD(TransitionToOptionsMenu)
QOR_FORWARD(TransitionFromOptionsMenu)
QOR_FORWARD(TransitionFromChapterSelectToTimeline)
QOR_FORWARD(TransitionFromTimelineToChapterSelect)
QOR_FORWARD(UpdatePlayButtonAnimators)
#undef QOR_FORWARD

void GUIManager::StartStoryChoice(const std::vector<StoryChoiceAnswer>& a, const std::string& q) {
  if (auto* g = Required("StartStoryChoice")) g->_StartStoryChoice(a, q);
}
void GUIManager::AllowRewind(bool state) {
  if (auto* g = Required("AllowRewind")) g->_AllowRewind(state);
}
// The blur comes in over 1 second and leaves over half a second; without a blur object nothing
// happens.
void GUIManager::BlurVolumeFade(bool fadeIn) {
  auto* g = Required("BlurVolumeFade");
  if (!g || !g->blurVolume) return;
  if (fadeIn) g->blurVolume->FadeIn(1);
  else g->blurVolume->FadeOut(0.5f);
}

// Only the bar's alpha changes: full here, half in DeactivateChapterBar, with the tint left alone.
// An index without a bar or an image is ignored.
void GUIManager::ActivateChapterBar(int chapterID) {
  auto* g = Required("ActivateChapterBar");
  if (!g) return;
  if (auto* img = g->Bar(chapterID) ? g->Bar(chapterID)->GetComponent<platform::Image>() : nullptr) img->color.a = 1;
}
void GUIManager::DeactivateChapterBar(int chapterID) {
  auto* g = Required("DeactivateChapterBar");
  if (!g) return;
  if (auto* img = g->Bar(chapterID) ? g->Bar(chapterID)->GetComponent<platform::Image>() : nullptr) img->color.a = 0.5f;
}
void GUIManager::DeactivateAllChapterBars() {
  if (auto* g = Required("DeactivateAllChapterBars"))
    for (StoryCard* c : g->storyCardButtons) c->DeactivateChapterBars();
}

// --- tutorials -----------------------------------------------------------------------------

std::string GUIManager::TutorialSeenKey(std::string_view identifierName) {
  return "tutorialSeen;" + std::string(identifierName);
}

void GUIManager::ShowTutorialOnce(std::string_view identifierName) {
  auto* settings = platform::World::Current().services().Find<platform::Settings>();
  if (!settings) return;
  // The mark is written and saved before the prompt is shown, so a run that ends during the
  // tutorial still counts it as seen. A name without a prompt identifier is marked as well, but
  // displays nothing.
  const std::string key = TutorialSeenKey(identifierName);
  if (settings->GetInt(key, 0) == 1) return;
  settings->SetInt(key, 1);
  settings->Save();
  platform::World::Current().log().Info("[GUI] Tutorial " + std::string(identifierName));
  if (const auto id = PromptIdentifierFromName(identifierName)) PromptSystem::DisplayPrompt(*id);
}

void GUIManager::ResetTutorials() {
  auto* settings = platform::World::Current().services().Find<platform::Settings>();
  if (!settings) return;
  for (const char* id : kTutorials) settings->DeleteKey(TutorialSeenKey(id));
  settings->Save();
}

// --- music ---------------------------------------------------------------------------------

void GUIManager::StartStoryTheme() {
  if (!ContentLoaderSystem::instance()) return;
  const auto& stories = ContentLoaderSystem::StoryList();
  // The focus starts at 0 even when the story list is empty, hence the range check. An empty path
  // below means that there is no theme to start.
  if (storyInFocusID < 0 || storyInFocusID >= static_cast<int>(stories.size())) return;
  const std::string& path = stories[static_cast<std::size_t>(storyInFocusID)].GUITheme;
  if (path.empty()) return;
  AudioSystem::PlayGUIAudio(TrackType::GUIThemeStory, "Story" + std::to_string(storyInFocusID) + "_Theme", path, true,
                            AudioFade::FadeIn, false);
}

void GUIManager::StartChapterTheme() {
  if (!ContentLoaderSystem::instance()) return;
  const auto& chapters = ContentLoaderSystem::ChapterList();
  if (chapterInFocusID < 0 || chapterInFocusID >= static_cast<int>(chapters.size())) return;
  const std::string& path = chapters[static_cast<std::size_t>(chapterInFocusID)].GUItheme;
  if (path.empty()) return;
  // The key carries both numbers because chapter numbers start again in each story: chapter 0 of
  // story 1 gives Story1_Chapter0_Theme, distinct from Story0_Chapter0_Theme.
  AudioSystem::PlayGUIAudio(TrackType::GUIThemeChapter,
                            "Story" + std::to_string(storyInFocusID) + "_Chapter" + std::to_string(chapterInFocusID) + "_Theme",
                            path, true, AudioFade::FadeIn, false);
}

void GUIManager::PlayStoryClick() {
  if (!ContentLoaderSystem::instance()) return;
  const auto& stories = ContentLoaderSystem::StoryList();
  if (storyInFocusID < 0 || storyInFocusID >= static_cast<int>(stories.size())) return;
  const std::string& path = stories[static_cast<std::size_t>(storyInFocusID)].GUIThemeClick;
  if (path.empty()) return;
  AudioSystem::PlayGUIAudio(TrackType::GUI, "Story" + std::to_string(storyInFocusID) + "_ThemeClick", path, false,
                            AudioFade::None, false);
}

Routine GUIManager::ThemeAfter(float seconds) {
  co_await platform::WaitSecondsRealtime(seconds);
  StartStoryTheme();
}

void GUIManager::TintStoryColor() {
  const platform::Color c = GetStoryColor(storyInFocusID);
  for (GameObject* o : storyColorObjs)
    if (auto* img = o ? o->GetComponent<platform::Image>() : nullptr) img->color = c;
}

// --- cards ---------------------------------------------------------------------------------

void GUIManager::_InitializeStoryCardButtons() {
  storyCardButtons.clear();
  storyDots.clear();
  if (!library || !storyCardParent || !ContentLoaderSystem::instance()) return;
  const auto& stories = ContentLoaderSystem::StoryList();
  const int n = static_cast<int>(stories.size());
  int k = SaveGameManager::GetSavedFocusedStory();
  // A negative index has to go before the modulo below: -1 % 3 is -1 in C++, which is no valid
  // story. One past the end would be wrapped to an unrelated story.
  if (n > 0 && (k < 0 || k >= n)) {
    world().log().Warning("[GUI] The saved focused story " + std::to_string(k) + " is outside the " +
                          std::to_string(n) + " stories; story 0 is shown.");
    k = 0;
  }
  for (int count = 0; count < n; ++count) {
    // The row starts at the saved story and wraps around: with 3 stories and a saved 2 the cards
    // show stories 2, 0, 1. storyID receives the position in this row, 0 to n - 1, which the
    // splash transition appends to its trigger name.
    const int story = (k + count) % n;
    GameObject* cardObj = library->Instantiate(storyCardTemplate, *storyCardParent);
    if (!cardObj) break;
    // Each new card goes before the earlier ones among the siblings, so the first card, the front
    // one, ends up as the last sibling. ChangeStory restores the same arrangement after a swipe.
    cardObj->SetAsFirstSibling();
    auto& card = cardObj->AddComponent<StoryCard>();
    card.Bind();
    card.storyID = count;
    storyCardButtons.push_back(&card);
    card.SetupStoryCard(stories[static_cast<std::size_t>(story)], *library, chapterBarTemplate, chapterBarParent);
    if (storyDotParent)
      if (GameObject* dot = library->Instantiate(storyDotTemplate, *storyDotParent)) {
        // The dot goes to the start both among the siblings and in the list, so storyDots keeps
        // the order of the children. The loop at the end spaces them 64 units apart around the
        // centre: 3 dots stand at -64, 0 and 64, and 4 at -96, -32, 32 and 96.
        dot->SetAsFirstSibling();
        storyDots.insert(storyDots.begin(), dot);
      }
  }
  // The dots stand in a row, in the order of their siblings.
  for (std::size_t i = 0; storyDotParent && i < storyDotParent->children().size(); ++i)
    if (auto* rt = storyDotParent->children()[i]->GetComponent<platform::RectTransform>())
      rt->anchoredPosition.x = (static_cast<float>(i) - (static_cast<float>(storyDotParent->children().size()) - 1) / 2) * 64;
}

void GUIManager::SetupChapterGUI(const ChapterData& chapter) {
  auto setText = [&](std::size_t pos, const std::string& text) {
    if (auto* t = At(chapterSelectGUIElements, pos) ? At(chapterSelectGUIElements, pos)->GetComponent<platform::Text>() : nullptr)
      t->text = text;
  };
  setText(0, chapter.chapterTitle);
  const int s = static_cast<int>(chapter.chapterDuration);
  const int minutes = s / 60, seconds = s % 60;
  // Below 600 seconds the minutes have one digit: 125 seconds give 2 and 5, padded to 02:05, while
  // 754 give 12:34. The cast above has already dropped fractions of a second.
  const std::string mm = (s < 600 ? "0" : "") + std::to_string(minutes);
  const std::string ss = (seconds <= 9 ? "0" : "") + std::to_string(seconds);
  setText(1, "Kapitel " + std::to_string(chapterInFocusID + 1) + ": " + mm + ":" + ss + " min.");
  setText(2, chapter.chapterDescripton);
  // The model is added with the data of its story, so this step is skipped when the focused story
  // is not in the list; the texts above are set regardless.
  if (ContentLoaderSystem::instance()) {
    const auto& stories = ContentLoaderSystem::StoryList();
    if (storyInFocusID >= 0 && storyInFocusID < static_cast<int>(stories.size()))
      LowPolySystem::AddModelToScene(chapter.lowPolyData, stories[static_cast<std::size_t>(storyInFocusID)]);
  }
}

// --- swipes -------------------------------------------------------------------------------

void GUIManager::SwipeLeft() {
  // SwipeLeft and SwipeRight bring no touch event of their own, so the speed of the last touch
  // applies.
  if (auto* g = Required("SwipeLeft")) g->Swipe(TouchType::LeftSwipe);
}
void GUIManager::SwipeRight() {
  if (auto* g = Required("SwipeRight")) g->Swipe(TouchType::RightSwipe);
}

void GUIManager::TouchInputListener(const void* /*sender*/, const TouchEventArgs& e) {
  // The event is stored before the swipe is handled, because the swipe routines read their speed
  // from currentTouch. Taps are stored too but go no further here.
  currentTouch = e;
  if (e.Type != TouchType::Tap) Swipe(e.Type);
}

// A faster swipe locks for fewer frames: speed 0 gives 60, speed 1 gives 30, and from speed 2 on
// the result is 0. The lower bound keeps a very fast swipe from asking for a negative wait.
int GUIManager::SwipeLockFrames(float swipeSpeed) { return std::max(0, static_cast<int>(60 - 30 * swipeSpeed)); }

// A lock left behind on the two swipe screens undoes itself. The first blocked swipe notes the
// time, and one that comes more than kSwipeLockTimeout later lifts the lock, logs it and is
// carried out itself. An accepted swipe resets the mark to -1, meaning that none is waiting.
void GUIManager::Swipe(TouchType type) {
  const bool menu = currentGUIState == GUIState::MainMenu || currentGUIState == GUIState::ChapterSelect;
  if (!swipeIsAllowed && menu) {
    const double now = world().clock().realtimeSinceStartup;
    if (swipeBlockedSince < 0) {
      swipeBlockedSince = static_cast<float>(now);
    } else if (now - swipeBlockedSince > kSwipeLockTimeout) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.1f", now - swipeBlockedSince);
      world().log().Warning(std::string("[GUI] Swiping had been blocked for ") + seconds + " s on " +
                            GUIStateName(currentGUIState) + ". Unlocked.");
      swipeIsAllowed = true;
    }
  }
  if (!swipeIsAllowed) return;
  swipeBlockedSince = -1;
  // The flags have opposite senses: ChangeStory takes `next` and ChangeChapter takes `back`, so a
  // left swipe moves forward on both screens.
  if (currentGUIState == GUIState::MainMenu) StartRoutine(ChangeStory(type == TouchType::LeftSwipe));
  if (currentGUIState == GUIState::ChapterSelect) StartRoutine(ChangeChapter(type == TouchType::RightSwipe));
}

Routine GUIManager::LerpStoryDotColors(GameObject* dot, platform::Color start, platform::Color end, float duration) {
  auto* img = dot ? dot->GetComponent<platform::Image>() : nullptr;
  if (!img) co_return;
  // The dot can be destroyed while the fade is suspended, so the token is checked after each
  // resume, before the image is touched.
  const std::weak_ptr<void> alive = img->AliveToken();
  float elapsed = 0;
  while (true) {
    elapsed += world().clock().deltaTime;
    if (alive.expired()) co_return;
    // A duration of 0 or less goes straight to the end colour, which also avoids a division by
    // zero. The exact end colour is written after the loop, since the last step rarely lands on t
    // = 1.
    if (duration <= 0 || elapsed >= duration) break;
    const float t = std::clamp(elapsed / duration, 0.0f, 1.0f);
    img->color = {start.r + (end.r - start.r) * t, start.g + (end.g - start.g) * t, start.b + (end.b - start.b) * t,
                  start.a + (end.a - start.a) * t};
    co_await platform::NextFrame();
  }
  img->color = end;
}

// Fades for 1 second from whatever colour the dot has now to the story's colour, or to grey when
// it loses the focus. The animator flag is set even on a dot without an image.
void GUIManager::FadeDot(int index, bool focus) {
  GameObject* dot = index >= 0 ? At(storyDots, static_cast<std::size_t>(index)) : nullptr;
  if (!dot) return;
  SetFlag(dot, "isStoryInFocus", focus);
  auto* img = dot->GetComponent<platform::Image>();
  if (!img) return;
  const platform::Color grey{186 / 255.0f, 186 / 255.0f, 186 / 255.0f, 1};
  StartRoutine(LerpStoryDotColors(dot, img->color, focus ? GetStoryColor(index) : grey, 1));
}

// Theme problems are logged and go no further. ChangeChapter unlocks swiping only after this call,
// so an exception let through here would leave the lock in place.
void GUIManager::StartThemeGuarded(bool story) {
  try {
    story ? StartStoryTheme() : StartChapterTheme();
  } catch (const std::exception& e) {
    world().log().Warning(std::string(story ? "[GUI] Story theme could not start: " : "[GUI] Chapter theme could not start: ") +
                          e.what());
  }
}

Routine GUIManager::ChangeStory(bool next) {
  const int n = static_cast<int>(storyCardButtons.size());
  // The ends do not wrap: with 3 stories, a next at position 2 and a previous at position 0 return
  // before anything is changed or locked. The modulo further down therefore stays within the row.
  if (n == 0 || (next && storyInFocusID >= n - 1) || (!next && storyInFocusID <= 0)) co_return;
  FadeDot(storyInFocusID, false);
  // This chapter focus is provisional: UpdateChapterCard later replaces it with the saved chapter
  // of the new story.
  chapterInFocusID = 0;
  swipeIsAllowed = false;
  ChangeButtonStates({CardButton()}, false, 0);
  Elements collection;
  for (StoryCard* card : storyCardButtons) Append(collection, card->GetStoryObjects(false));
  const float speed = currentTouch.SwipeSpeed;
  if (!next) {
    AudioSystem::PlayAudio(TrackType::GUI, AudioSystem::LoadActionAudio(AudioClipTypes::StorySwipeLeft_Start), false,
                           AudioFade::None, false);
    world().log().Info("storyCardButtons: " + std::to_string(n));
    // Turning the list right by one brings the last card to the front: B, C, A becomes A, B, C.
    // The other branch turns it left, so A, B, C becomes B, C, A. The list and storyInFocusID have
    // to move together, because Card() takes entry 0 as the focused story.
    std::rotate(storyCardButtons.rbegin(), storyCardButtons.rbegin() + 1, storyCardButtons.rend());
    storyInFocusID = (storyInFocusID - 1 + n) % n;
    AnimateGUI(collection, "swipeRight", speed);
  } else {
    AudioSystem::PlayAudio(TrackType::GUI, AudioSystem::LoadActionAudio(AudioClipTypes::StorySwipeRight_Start), false,
                           AudioFade::None, false);
    std::rotate(storyCardButtons.begin(), storyCardButtons.begin() + 1, storyCardButtons.end());
    storyInFocusID = (storyInFocusID + 1) % n;
    AnimateGUI(collection, "swipeLeft", speed);
  }
  FadeDot(storyInFocusID, true);
  // The authored cards take their place from the new order: the front one comes forward.
  for (StoryCard* card : storyCardButtons)
    AnimateGUI(card->GetStoryObjects(false), card == Card() ? "cardToFront" : "cardToBack", speed);
  // The old theme fades out for as long as the front card's current animation state lasts, less
  // 0.1 and never below 0. Without an animator the value is 0.
  auto* front = Card()->backgroundImage ? Card()->backgroundImage->GetComponent<platform::Animator>() : nullptr;
  const float length = front ? front->CurrentStateLength() : 0;
  AudioSystem::FadeOutGUIThemeSource(TrackType::GUIThemeStory, std::max(0.0f, length - 0.1f));
  StartRoutine(AllowSwipe());
  if (next) {
    co_await platform::WaitFrames(SwipeLockFrames(speed));
    swipeIsAllowed = true;
    // The size is compared again because the cards may have been rebuilt during the wait. The card
    // that was in front is now last in the list and moves behind the others once the lock time is
    // over.
    if (storyCardButtons.size() == static_cast<std::size_t>(n)) storyCardButtons.back()->gameObject().SetAsFirstSibling();
  }
  if (StoryCard* card = Card()) {
    // The front card becomes the last sibling again, and lowPoly has to follow it because
    // ChangeChapter animates the model through that pointer.
    card->gameObject().SetAsLastSibling();
    lowPoly = card->lowPolyModel;
  }
  ChangeButtonStates({CardButton()}, true, 0);
  // The chapter card follows when the new front card's arrival animation has played.
  if (auto* events = Card() ? Card()->GetLowPolyAnimationEvents() : nullptr)
    events->Expect(next ? LowPolyAnimationEvents::Event::SwipeFrom1to0 : LowPolyAnimationEvents::Event::SwipeFrom3to0);
  else
    UpdateChapterCard();
}

// Runs beside ChangeStory and unlocks swiping after the lock time. After a swipe to the previous
// story this is the regular unlock, as ChangeStory lifts the lock itself only when moving forward.
// The new story's theme starts here, once the lock is off.
Routine GUIManager::AllowSwipe() {
  world().log().Info("SwipeNotAllowed");
  const int frames = SwipeLockFrames(currentTouch.SwipeSpeed);
  for (int i = 0; i < frames; ++i) co_await platform::NextFrame();
  swipeIsAllowed = true;
  world().log().Info("SwipeAllowed");
  StartThemeGuarded(true);
}

void GUIManager::ReleaseUnreferencedAssets() {
  if (auto* assets = world().services().Find<platform::AssetStore>()) assets->ReleaseUnreferenced();
}

Routine GUIManager::ChangeChapter(bool back) {
  swipeIsAllowed = false;
  const int m = ContentLoaderSystem::instance() ? static_cast<int>(ContentLoaderSystem::ChapterList().size()) : 0;
  // Back needs a chapter before this one, forward one after it: with 5 chapters, chapter 4 refuses
  // a forward swipe because 4 + 1 < 5 is false. Without a content loader m is 0 and forward is
  // refused too. A refused swipe has to lift the lock it has just set.
  const bool allowed = back ? chapterInFocusID > 0 : chapterInFocusID + 1 < m;
  if (!allowed) {
    swipeIsAllowed = true;
    ReleaseUnreferencedAssets();
    co_await platform::NextFrame();
    co_return;
  }
  AudioSystem::PlayAudio(TrackType::GUI,
                         AudioSystem::LoadActionAudio(back ? AudioClipTypes::ChapterSwipeRight_Start
                                                           : AudioClipTypes::ChapterSwipeLeft_Start),
                         false, AudioFade::None, false);
  SetFlag(Bar(chapterInFocusID), "isChapterFocus", false);
  if (auto* a = lowPoly ? lowPoly->GetComponent<platform::Animator>() : nullptr)
    a->SetTrigger(back ? "transitionChapterSwipeOutRight" : "transitionChapterSwipeOutLeft");
  // The focus moves before the wait: the old bar was unmarked above with the old index, and what
  // follows uses the new one.
  chapterInFocusID += back ? -1 : 1;
  const float speed = currentTouch.SwipeSpeed;
  // Positions 0 to 2 are the title, the duration line and the description written by
  // SetupChapterGUI; entry 0 also supplies the length of the music fade below.
  const Elements card = Pick(chapterSelectGUIElements, {0, 1, 2, 6});
  AnimateGUI(card, "transitionChapterSwipeOut", speed);
  auto* title = At(card, 0) ? card[0]->GetComponent<platform::Animator>() : nullptr;
  AudioSystem::FadeOutGUIThemeSource(TrackType::GUIThemeChapter,
                                     std::max(0.0f, (title ? title->CurrentStateLength() : 0) - 0.1f));
  // The new content is set between the swipe-out and swipe-in triggers, 30 frames after the first.
  // The chapter list is fetched and checked after the wait, because it may have changed in
  // between.
  co_await platform::WaitFrames(30);
  const auto& chapters = ContentLoaderSystem::ChapterList();
  if (chapterInFocusID >= 0 && chapterInFocusID < static_cast<int>(chapters.size()))
    SetupChapterGUI(chapters[static_cast<std::size_t>(chapterInFocusID)]);
  AnimateGUI(card, "transitionChapterSwipeIn", speed);
  if (auto* a = lowPoly ? lowPoly->GetComponent<platform::Animator>() : nullptr)
    a->SetTrigger(back ? "transitionChapterSwipeInLeft" : "transitionChapterSwipeInRight");
  SetFlag(Bar(chapterInFocusID), "isChapterFocus", true);
  StartThemeGuarded(false);
  swipeIsAllowed = true;
  ReleaseUnreferencedAssets();
  co_await platform::NextFrame();
}

// Shows the chapter card for the story now in focus, in a fixed order: the story's chapters are
// loaded first, under a number one higher than its ID, then the saved chapter is checked against
// that list, and only then is the list indexed. An empty list leaves the card's content as it was.
void GUIManager::UpdateChapterCard() {
  auto* g = Required("UpdateChapterCard");
  if (!g || !ContentLoaderSystem::instance()) return;
  ContentLoaderSystem::LoadChapterAssets(g->storyInFocusID + 1);
  g->chapterInFocusID = g->ClampedSavedChapter(g->storyInFocusID);
  const auto& chapters = ContentLoaderSystem::ChapterList();
  if (!chapters.empty()) g->SetupChapterGUI(chapters[static_cast<std::size_t>(g->chapterInFocusID)]);
}

// --- transitions ---------------------------------------------------------------------------

void GUIManager::_TransitionSplashToMainMenu() {
  ShowTutorialOnce("START_TUTORIAL");
  const int saved = SaveGameManager::GetSavedFocusedStory();
  world().log().Info("[GUI] Saved focused story: " + std::to_string(saved));
  storyInFocusID = 0;
  ContentLoaderSystem::LoadChapterAssets(storyInFocusID + 1);
  chapterInFocusID = ClampedSavedChapter(storyInFocusID);
  const auto& chapters = ContentLoaderSystem::ChapterList();
  if (!chapters.empty()) SetupChapterGUI(chapters[static_cast<std::size_t>(chapterInFocusID)]);
  if (auto* img = At(storyDots, 0) ? storyDots[0]->GetComponent<platform::Image>() : nullptr)
    img->color = GetStoryColor(storyInFocusID);
  Elements group = mainMenuGUIElements;
  Append(group, Pick(optionsGUIElements, {0, 1}));
  Append(group, storyDots);
  AnimateGUI(group, kTriggerSplashToMainMenu, 0);
  // Each card gets a trigger of its own, built from its position in the row:
  // transitionSplashToMainMenu0 for the first card, then 1, 2 and so on.
  for (StoryCard* card : storyCardButtons)
    AnimateGUI(card->GetStoryObjects(false), kTriggerSplashToMainMenu + std::to_string(card->storyID), 0);
  ChangeButtonStates({CardButton(), At(optionsGUIElements, 2)}, true, 1);
  currentGUIState = GUIState::MainMenu;
  swipeIsAllowed = true;
  SetFlag(At(storyDots, static_cast<std::size_t>(storyInFocusID)), "isStoryInFocus", true);
  StartRoutine(ThemeAfter(0.5f));
  world().log().Info("[GUI] Splash -> MainMenu");
}

void GUIManager::_TransitionMainMenuToChapterSelect() {
  swipeIsAllowed = false;
  // The arriving elements have to be drawn before their trigger fires, while the leaving ones are
  // hidden only 30 frames later, by the last step of this method, so that their exit animation can
  // be seen.
  ToogleAObjActivation(chapterSelectGUIElements, true, 0);
  // The model and the bars belong to the card in front. They have to be taken over before Bar() is
  // used below, which would otherwise look in the bars of an earlier card.
  if (Card()) {
    lowPoly = Card()->lowPolyModel;
    chapterBars = Card()->chapterBarImages;
  }
  SetFlag(Bar(chapterInFocusID), "isChapterFocus", true);
  ChangeButtonStates({CardButton(), At(optionsGUIElements, 2)}, false, 0);
  Elements group = CardObjects();
  Append(group, Pick(chapterSelectGUIElements, {0, 1, 2, 4, 5, 6}));
  Append(group, optionsGUIElements);
  group.push_back(At(playPauseGUIElements, 1));
  AnimateGUI(group, kTriggerMainMenuToChapterSelect, 0);
  // Position 2 of the options elements is in both lists: it is off while the screens change and
  // comes back after 1 second together with the new screen's buttons.
  ChangeButtonStates({At(playPauseGUIElements, 0), At(chapterSelectGUIElements, 3), At(optionsGUIElements, 2),
                      At(chapterSelectGUIElements, 4), At(chapterSelectGUIElements, 5)},
                     true, 1);
  currentGUIState = GUIState::ChapterSelect;
  TintStoryColor();
  swipeIsAllowed = true;
  StartChapterTheme();
  PlayStoryClick();
  ShowTutorialOnce("CHAPTER_SELECT_TUTORIAL");
  Elements hide = mainMenuGUIElements;
  if (Card()) hide.insert(hide.end(), {Card()->storyDescription, Card()->storyTitle});
  ToogleAObjActivation(hide, false, 30);
}

// Runs one frame after the return to the main menu has sent its triggers. The bars are read again
// from the front card first, so the flag is cleared on the card that is in front by then.
Routine GUIManager::ChapterBarsNextFrame() {
  co_await platform::NextFrame();
  if (Card()) chapterBars = Card()->chapterBarImages;
  SetFlag(Bar(chapterInFocusID), "isChapterFocus", false);
}

void GUIManager::_TransitionChapterSelectToMainMenu() {
  swipeIsAllowed = false;
  Elements show = mainMenuGUIElements;
  // The front card's description and title were hidden with the main menu on the way into chapter
  // select, so they are shown with it again.
  if (Card()) show.insert(show.end(), {Card()->storyDescription, Card()->storyTitle});
  ToogleAObjActivation(show, true, 0);
  ChangeButtonStates({At(playPauseGUIElements, 0), At(chapterSelectGUIElements, 3), At(chapterSelectGUIElements, 4),
                      At(optionsGUIElements, 2), At(chapterSelectGUIElements, 5)},
                     false, 0);
  Elements group = CardObjects();
  Append(group, Pick(chapterSelectGUIElements, {0, 1, 2, 4}));
  Append(group, optionsGUIElements);
  group.push_back(At(chapterSelectGUIElements, 5));
  group.push_back(Bar(chapterInFocusID));
  group.push_back(At(playPauseGUIElements, 1));
  group.push_back(At(chapterSelectGUIElements, 6));
  AnimateGUI(group, kTriggerChapterSelectToMainMenu, 0);
  ChangeButtonStates({CardButton(), At(optionsGUIElements, 2)}, true, 1);
  currentGUIState = GUIState::MainMenu;
  swipeIsAllowed = true;
  StartRoutine(ChapterBarsNextFrame());
  AudioSystem::FadeOutGUIThemeSource(TrackType::GUIThemeChapter, 1);
  ToogleAObjActivation(chapterSelectGUIElements, false, 30);
}

void GUIManager::_TransitionChapterSelectToPlaymode() {
  ToogleAObjActivation(playmodeGUIElements, true, 0);
  ChangeButtonStates(Pick(chapterSelectGUIElements, {3, 4, 5}), false, 0);
  ChangeButtonStates({At(optionsGUIElements, 2)}, false, 0);
  Elements group = Pick(chapterSelectGUIElements, {0, 1, 2});
  Append(group, playmodeGUIElements);
  Append(group, Pick(playPauseGUIElements, {1, 2}));
  Append(group, Pick(chapterSelectGUIElements, {4, 5, 6}));
  AnimateGUI(group, kTriggerChapterSelectToPlaymode, 0);
  ChangeButtonStates({At(playmodeGUIElements, 4), At(playmodeGUIElements, 5), At(playmodeGUIElements, 6),
                      At(optionsGUIElements, 2)},
                     true, 1);
  currentGUIState = GUIState::Playmode;
  // The timeline may not exist; the screens then change without it.
  if (auto* t = UpdateGUITimeline::Instance()) t->Play();
  AudioSystem::FadeOutGUIThemeSource(TrackType::GUIThemeStory, 1);
  AudioSystem::FadeOutGUIThemeSource(TrackType::GUIThemeChapter, 1);
  // Position 0, the chapter title, is left out of the list: it stays drawn during play and is
  // hidden when a story choice opens.
  ToogleAObjActivation(Pick(chapterSelectGUIElements, {1, 2, 4, 5}), false, 30);
}

void GUIManager::_TransitionPlaymodeToChapterSelect() {
  ToogleAObjActivation(Pick(chapterSelectGUIElements, {1, 2, 4, 5, 6}), true, 0);
  ChangeButtonStates({At(playmodeGUIElements, 4), At(playmodeGUIElements, 5), At(playmodeGUIElements, 6),
                      At(optionsGUIElements, 2)},
                     false, 0);
  Elements group = Pick(chapterSelectGUIElements, {0, 1, 2});
  Append(group, playmodeGUIElements);
  Append(group, Pick(playPauseGUIElements, {1, 2}));
  Append(group, Pick(chapterSelectGUIElements, {4, 5, 6}));
  AnimateGUI(group, kTriggerPlaymodeToChapterSelect, 0);
  ChangeButtonStates({At(chapterSelectGUIElements, 4), At(chapterSelectGUIElements, 3), At(optionsGUIElements, 2),
                      At(chapterSelectGUIElements, 5)},
                     true, 1);
  currentGUIState = GUIState::ChapterSelect;
  // Both themes were faded out when play began, so both are started again.
  StartStoryTheme();
  StartChapterTheme();
  ToogleAObjActivation(playmodeGUIElements, false, 30);
}

// The state stays Playmode while the prompt is open and becomes StoryChoice in
// TransitionPlaymodeToStoryChoice. The playmode buttons disabled here come back only after the
// choice has ended, whereas the timeline resumes as soon as the prompt is left.
void GUIManager::_TransitionPlaymodeToStoryChoicePrompt() {
  ToogleAObjActivation(confirmationGUIElements, true, 0);
  ChangeButtonStates({At(playmodeGUIElements, 4), At(playmodeGUIElements, 5), At(playmodeGUIElements, 6),
                      At(playPauseGUIElements, 0), At(optionsGUIElements, 2)},
                     false, 0);
  AnimateGUI({At(confirmationGUIElements, 0)}, "transitionPlaymodeToStoryChoicePrompt", 0);
  BlurVolumeFade(true);
  // The confirmation buttons start to work after 1 second, about as long as the blur takes to come
  // in.
  ChangeButtonStates(confirmationGUIElements, true, 1);
  if (auto* t = UpdateGUITimeline::Instance()) t->Pause();
}

void GUIManager::_TransitionStoryChoicePromptToStoryChoice() {
  ChangeButtonStates(confirmationGUIElements, false, 0);
  AnimateGUI({At(confirmationGUIElements, 0)}, "transitionStoryChoicePromptToStoryChoice", 0);
  BlurVolumeFade(false);
  TransitionPlaymodeToStoryChoice();
  // Resumed last, so the choice screen and its cards are set up before the timeline runs on.
  if (auto* t = UpdateGUITimeline::Instance()) t->Resume();
}

// The cards follow `answers`, which _StartStoryChoice stored beforehand. Only each card's animated
// objects are kept, and the card is looked up from them again when the choice ends. If the
// template cannot be instantiated, the list ends there.
void GUIManager::CreateStoryChoiceCardList() {
  storyChoiceCardObjs.clear();
  if (!library || !choiceCardParent) return;
  for (const StoryChoiceAnswer& answer : answers) {
    GameObject* cardObj = library->Instantiate(answerCardTemplate, *choiceCardParent);
    if (!cardObj) break;
    auto& card = cardObj->AddComponent<ChoiceCard>();
    card.Setup(answer.indicator, answer.answer);
    Append(storyChoiceCardObjs, card.animatedObjs);
  }
}

void GUIManager::TransitionPlaymodeToStoryChoice() {
  Elements group = playmodeGUIElements;
  group.push_back(At(playPauseGUIElements, 2));
  Append(group, Pick(optionsGUIElements, {0, 1}));
  Append(group, chapterBars);
  group.push_back(Card() ? Card()->lowPolyModel : nullptr);
  group.push_back(At(chapterSelectGUIElements, 0));
  Append(group, storyChoiceGUIElements);
  // The cards have to be made before the group is completed, or they would miss the entry trigger
  // sent below.
  CreateStoryChoiceCardList();
  Append(group, storyChoiceCardObjs);
  if (auto* t = At(storyChoiceGUIElements, 0) ? storyChoiceGUIElements[0]->GetComponent<platform::Text>() : nullptr)
    t->text = question;
  AnimateGUI(group, "transitionPlaymodeToStoryChoice", 0);
  currentGUIState = GUIState::StoryChoice;
  // Apart from the confirmation elements, this is the list that _TransitionStorychoiceToPlaymode
  // shows again, so a change to one belongs in the other.
  Elements hide = confirmationGUIElements;
  Append(hide, playmodeGUIElements);
  Append(hide, Pick(playPauseGUIElements, {1, 2}));
  hide.push_back(At(chapterSelectGUIElements, 0));
  ToogleAObjActivation(hide, false, 30);
}

// The list is emptied at once, while the objects live on for the delay passed to Destroy so that
// their exit animation can play. The next choice then starts without pointers to cards about to
// vanish. Call it after the pressed flags have been read and the triggers sent.
void GUIManager::DestroyChoiceCardButtons() {
  for (GameObject* o : storyChoiceCardObjs)
    if (o) world().scene().Destroy(o, 2);
  storyChoiceCardObjs.clear();
}

void GUIManager::_TransitionStorychoiceToPlaymode() {
  Elements show = playmodeGUIElements;
  Append(show, Pick(playPauseGUIElements, {1, 2}));
  show.push_back(At(chapterSelectGUIElements, 0));
  ToogleAObjActivation(show, true, 0);
  Elements exit;
  for (GameObject* o : storyChoiceCardObjs) {
    // ChoiceCard::IsPressed sets the flag before it asks for this transition. The pressed card
    // gets a trigger of its own, while the others leave with the screen; when the choice ends
    // without a press, each card leaves that way.
    auto* card = o ? o->GetComponentInParent<ChoiceCard>() : nullptr;
    if (card && card->isPressed) AnimateGUI(card->animatedObjs, "chosenAnswer", 0);
    else exit.push_back(o);
  }
  Append(exit, storyChoiceGUIElements);
  Append(exit, playmodeGUIElements);
  exit.push_back(At(playPauseGUIElements, 2));
  Append(exit, Pick(optionsGUIElements, {0, 1}));
  Append(exit, chapterBars);
  exit.push_back(Card() ? Card()->lowPolyModel : nullptr);
  exit.push_back(At(chapterSelectGUIElements, 0));
  AnimateGUI(exit, "transitionStoryChoiceToPlaymode", 0);
  ChangeButtonStates({At(playmodeGUIElements, 4), At(playmodeGUIElements, 5), At(playmodeGUIElements, 6),
                      At(playPauseGUIElements, 0), At(optionsGUIElements, 2)},
                     true, 1);
  currentGUIState = GUIState::Playmode;
  DestroyChoiceCardButtons();
}

void GUIManager::_TransitionToOptionsMenu() {
  swipeIsAllowed = false;
  OptionsMenuController::ShowCurrentDifficulty();
  ToogleAObjActivation(optionsMenuGUIElements, true, 0);
  ChangeButtonStates({At(optionsGUIElements, 2), CardButton()}, false, 0);
  // This is a copy, so the elements appended below do not grow the member list.
  Elements group = optionsGUIElements;
  Append(group, optionsMenuGUIElements);
  AddDescendants(optionsMenuCreditGUIElement, group);
  AnimateGUI(group, "optionsIn", 0);
  ChangeButtonStates({At(optionsMenuGUIElements, 3), At(optionsMenuGUIElements, 4), At(optionsMenuGUIElements, 10),
                      At(optionsMenuGUIElements, 6), At(optionsGUIElements, 2)},
                     true, 1);
  currentGUIState = GUIState::Options;
}

void GUIManager::_TransitionFromOptionsMenu() {
  ChangeButtonStates({At(optionsMenuGUIElements, 3), At(optionsMenuGUIElements, 4), At(optionsMenuGUIElements, 10),
                      At(optionsMenuGUIElements, 6), At(optionsGUIElements, 2)},
                     false, 0);
  Elements group = optionsGUIElements;
  Append(group, optionsMenuGUIElements);
  AddDescendants(optionsMenuCreditGUIElement, group);
  AnimateGUI(group, "optionsOut", 0);
  ChangeButtonStates({At(optionsGUIElements, 2), CardButton()}, true, 1);
  // Leaving the options leads to the main menu: swiping is freed, the front card's button is
  // switched on again after 1 second, and the state becomes MainMenu without looking at the one
  // before.
  swipeIsAllowed = true;
  currentGUIState = GUIState::MainMenu;
  ToogleAObjActivation(optionsMenuGUIElements, false, 60);
}

void GUIManager::_TransitionFromChapterSelectToTimeline() {
  // Swiping stays locked for the whole stay in the timeline and is freed again near the end of
  // TimelineExit.
  swipeIsAllowed = false;
  ToogleAObjActivation(timelineGUIElements, true, 0);
  ShowTutorialOnce("TIMELINE_TUTORIAL");
  ChangeButtonStates({At(chapterSelectGUIElements, 5), At(chapterSelectGUIElements, 4), At(playPauseGUIElements, 0),
                      At(optionsGUIElements, 2)},
                     false, 0);
  Elements group{Card() ? Card()->lowPolyModel : nullptr};
  Append(group, Pick(chapterSelectGUIElements, {0, 1, 2}));
  Append(group, chapterBars);
  Append(group, Pick(chapterSelectGUIElements, {5, 6}));
  AnimateGUI(group, "transitionChapterSelectToTimeline", 0);
  // Two elements borrow triggers from other transitions: position 4 of chapter select leaves as it
  // does for playmode, and position 1 of the play and pause elements as it does for the main menu.
  // TimelineExit sends the opposite triggers.
  AnimateGUI({At(chapterSelectGUIElements, 4)}, kTriggerChapterSelectToPlaymode, 0);
  AnimateGUI({At(playPauseGUIElements, 1)}, kTriggerChapterSelectToMainMenu, 0);
  // The panel and its buttons fade in on a trigger of their own; the column builds itself.
  AnimateGUI(timelineGUIElements, "timelineIn", 0);
  if (auto* timeline = TimelineMenuController::Instance()) timeline->TransitionIn();
  ChangeButtonStates({At(timelineGUIElements, 1), At(timelineGUIElements, 2), At(optionsGUIElements, 2)}, true, 4);
  currentGUIState = GUIState::Timeline;
  // TimelineExit shows exactly this list again, so a change here belongs there as well.
  Elements hide = chapterSelectGUIElements;
  Append(hide, mainMenuGUIElements);
  hide.push_back(Card() ? Card()->lowPolyModel : nullptr);
  ToogleAObjActivation(hide, false, 30);
}

// The way back takes several frames, so it runs as a routine; the state and the swipe lock change
// only near its end.
void GUIManager::_TransitionFromTimelineToChapterSelect() { StartRoutine(TimelineExit()); }

Routine GUIManager::TimelineExit() {
  Elements show = chapterSelectGUIElements;
  Append(show, mainMenuGUIElements);
  show.push_back(Card() ? Card()->lowPolyModel : nullptr);
  ToogleAObjActivation(show, true, 0);
  ChangeButtonStates({At(timelineGUIElements, 1), At(timelineGUIElements, 2), At(optionsGUIElements, 2)}, false, 0);
  // The column takes its cards away first; the panel fades once they are gone.
  auto* timeline = TimelineMenuController::Instance();
  if (timeline) timeline->TransitionOut();
  // The timeline controller can be destroyed while this routine waits, so the token is checked
  // before each read of its waitDuration. Without a live controller timelineWaitDuration is the
  // limit.
  const std::weak_ptr<void> alive = timeline ? timeline->AliveToken() : std::weak_ptr<void>{};
  auto wait = [timeline, alive, this] { return timeline && !alive.expired() ? timeline->waitDuration : timelineWaitDuration; };
  // The limit counts frames and is read anew for each one, so a value changed during the wait
  // takes effect. A limit of 2.5 waits for 3 frames, since 0, 1 and 2 are below it.
  for (int waited = 0; static_cast<float>(waited) < wait(); ++waited) co_await platform::NextFrame();
  AnimateGUI(timelineGUIElements, "timelineOut", 0);
  Elements group{Card() ? Card()->lowPolyModel : nullptr};
  Append(group, Pick(chapterSelectGUIElements, {0, 1, 2}));
  Append(group, chapterBars);
  Append(group, Pick(chapterSelectGUIElements, {5, 6}));
  AnimateGUI(group, "transitionTimelineToChapterSelect", 0);
  AnimateGUI({At(chapterSelectGUIElements, 4)}, kTriggerPlaymodeToChapterSelect, 0);
  AnimateGUI({At(playPauseGUIElements, 1)}, kTriggerMainMenuToChapterSelect, 0);
  ChangeButtonStates({At(chapterSelectGUIElements, 5), At(chapterSelectGUIElements, 4), At(playPauseGUIElements, 0),
                      At(optionsGUIElements, 2)},
                     true, 1);
  swipeIsAllowed = true;
  currentGUIState = GUIState::ChapterSelect;
  ToogleAObjActivation(timelineGUIElements, false, 120);
}

// Answers and question are stored because they are needed only after the prompt has been left,
// when the caller's own data may be gone.
void GUIManager::_StartStoryChoice(const std::vector<StoryChoiceAnswer>& a, const std::string& q) {
  answers = a;
  question = q;
  _TransitionPlaymodeToStoryChoicePrompt();
}

// Call it after chapterIsPlaying has changed, since SetChapterIsPlaying only stores the value.
// Both elements get the same flag, so they cannot disagree.
void GUIManager::_UpdatePlayButtonAnimators() {
  SetFlag(At(playPauseGUIElements, 1), "isPlaying", chapterIsPlaying);
  SetFlag(At(playPauseGUIElements, 2), "isPlaying", chapterIsPlaying);
}

// The rewind element borrows the triggers for entering and leaving playmode, so it comes and goes
// as it does with the whole screen. Its button works 1 second after rewinding is allowed, but is
// switched off at once when it is not.
void GUIManager::_AllowRewind(bool state) {
  GameObject* rewind = At(playmodeGUIElements, 4);
  if (state) {
    ChangeButtonStates({rewind}, true, 1);
    AnimateGUI({rewind}, kTriggerChapterSelectToPlaymode, 0);
  } else {
    ChangeButtonStates({rewind}, false, 0);
    AnimateGUI({rewind}, kTriggerPlaymodeToChapterSelect, 0);
  }
}

}  // namespace qor
