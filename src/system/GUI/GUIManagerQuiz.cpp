// The quiz overlay of GUIManager: the backdrop on the Quiz layer, the lifted question and
// answer cards, the counter and the continue button, and the hold between quizzes that
// follow each other. The quiz runtime drives it through QuizPresenter().
#include <algorithm>
#include <cmath>

#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Controls.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewLibrary.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/GUI/AudioClipTypes.h"
#include "system/GUI/ChoiceCard.h"
#include "system/GUI/GUIManager.h"
#include "system/QuizSystem/IQuizPresenter.h"
#include "system/QuizSystem/QuizRuntime.h"

namespace qor {

using platform::GameObject;
using platform::Routine;
using Elements = GUIManager::Elements;

namespace {

// The in trigger goes to the question elements when the overlay opens and to each new set of
// answer cards; the out trigger goes only to the question elements on closing.
constexpr const char* kTriggerIn = "transitionPlaymodeToStoryChoice";
constexpr const char* kTriggerOut = "transitionStoryChoiceToPlaymode";
// Layout constants ending in Fraction are shares of the screen height; times H they become
// reference units, the space in which ReferenceRect and anchoredPosition are compared below.
constexpr float H = platform::kReferenceHeight;

// Alpha is forced to 1, so the result is opaque whatever alpha the card colour carries.
platform::Color Dimmed(platform::Color c) {
  const float f = GUIManager::QuizBackdropDim;
  return {c.r * f, c.g * f, c.b * f, 1};
}

// The token comes from the object's first component. An object without components yields an empty
// token, which counts as expired, so Exists then answers false.
std::weak_ptr<void> Alive(GameObject* o) {
  if (!o || o->components().empty()) return {};
  return o->components().front()->AliveToken();
}

// The token is tested before the object is touched, because the raw pointer may dangle by then.
// The last test catches an object marked for destruction that is still in memory.
bool Exists(GameObject* o, const std::weak_ptr<void>& alive) { return o && !alive.expired() && !o->pendingDestroy(); }

GameObject* First(const Elements& list) { return list.empty() ? nullptr : list.front(); }

platform::Text* TextOf(GameObject* o) { return o ? o->GetComponent<platform::Text>() : nullptr; }

// The element's rectangle in reference units, as the view places it now.
platform::Rect ReferenceRect(GameObject& o) {
  // The position goes through ToReference, the size only through the scale, since a size has no
  // origin to convert. At scale 2 a window size of 400 by 100 becomes 200 by 50.
  auto& view = platform::CurrentView();
  const platform::Rect win = view.WindowRect(o);
  const platform::Vec2 at = view.scale().ToReference({win.x, win.y});
  return {at.x, at.y, win.w / view.scale().scale, win.h / view.scale().scale};
}

// Server texts are plain: a text element of the quiz never reads markup.
void SetPlain(GameObject* o, const std::string& text) {
  if (auto* t = TextOf(o)) {
    t->richText = false;
    t->text = text;
  }
}

// Forwards the runtime's calls to the manager of the world.
class OverlayPresenter final : public IQuizPresenter {
 public:
  std::optional<std::string> StartQuizOverlay(const std::vector<StoryChoiceAnswer>& answers,
                                              const std::string& question, const platform::Color& cardColor) override {
    // The static operation returns silently when there is no manager, so the conditions are tested
    // here first to give the runtime a reason; an empty optional means the call was passed on.
    auto* g = GUIManager::Instance();
    if (!g) return std::string("no screen manager");
    if (!g->choiceCardParent) return std::string("the screens have no answer card area");
    GUIManager::StartQuizOverlay(answers, question, cardColor);
    return std::nullopt;
  }
  void ShowQuizQuestion(const std::vector<StoryChoiceAnswer>& answers, const std::string& question,
                        const platform::Color& cardColor) override {
    GUIManager::ShowQuizQuestion(answers, question, cardColor);
  }
  void ShowQuizFeedback(const std::string& line, const platform::Color& cardColor) override {
    GUIManager::ShowQuizFeedback(line, cardColor);
  }
  void SetQuizCounter(const std::string& text) override { GUIManager::SetQuizCounter(text); }
  std::optional<std::string> EndQuizOverlay(bool holdForNext) override {
    if (!GUIManager::Instance()) return std::string("no screen manager");
    GUIManager::EndQuizOverlay(holdForNext);
    return std::nullopt;
  }
};

}  // namespace

IQuizPresenter& GUIManager::QuizPresenter() {
  // Built on the first call and kept until the program ends. It stores no manager and looks up the
  // instance on each call, so a replaced manager needs no new presenter.
  static OverlayPresenter presenter;
  return presenter;
}

// --- static operations -------------------------------------------------------------------------

void GUIManager::StartQuizOverlay(const std::vector<StoryChoiceAnswer>& a, const std::string& q, platform::Color color) {
  auto* g = Instance();
  if (!g) return;
  // A held overlay still has its backdrop, lifts and state in place, so only the cards change.
  // Recording quizPreviousState here would store StoryChoice, and closing would then return to the
  // quiz's own state.
  if (g->quizOverlayHeld && g->quizBackdrop) {
    g->quizOverlayHeld = false;
    g->ShowQuizCard(a, q, color, false);
    return;
  }
  g->quizOverlayHeld = false;
  // Must be read before currentGUIState is overwritten at the end; ClosingQuizSteps goes back to
  // this value.
  g->quizPreviousState = g->currentGUIState;
  // Remembered so that closing shows the playmode elements again only if this opening hid them.
  g->quizHidPlaymodeUI = g->currentGUIState == GUIState::Playmode;
  if (g->quizHidPlaymodeUI) g->ToogleAObjActivation(g->QuizHiddenWhilePlaying(), false, 0);
  // The lifts are measured in here, from where the elements stand before the entrance trigger goes
  // out.
  g->EnterQuizPresentation(color);
  g->ShowQuizCard(a, q, color, false);
  AnimateGUI(g->storyChoiceGUIElements, kTriggerIn, 0);
  BlurVolumeFade(true);
  g->currentGUIState = GUIState::StoryChoice;
}

void GUIManager::ShowQuizQuestion(const std::vector<StoryChoiceAnswer>& a, const std::string& q, platform::Color color) {
  if (auto* g = Instance(); g && g->quizBackdrop) g->ShowQuizCard(a, q, color, false);
}

void GUIManager::ShowQuizFeedback(const std::string& line, platform::Color color) {
  // The empty answer list and the flag make ShowQuizCard put up a continue button instead of
  // cards.
  if (auto* g = Instance(); g && g->quizBackdrop) g->ShowQuizCard({}, line, color, true);
}

void GUIManager::SetQuizCounter(const std::string& text) {
  auto* g = Instance();
  if (!g || !g->quizBackdrop) return;
  // Made on first use as a child of the backdrop, so it goes away with it; ExitQuizPresentation
  // clears the pointer.
  if (!g->quizCounter) {
    GameObject& c = g->quizBackdrop->CreateChild("Quiz Counter");
    auto& rt = c.AddComponent<platform::RectTransform>();
    const float font = QuizCounterFontFraction * H;
    // Anchored across the full width of the top edge. Y grows downwards here, so the offset is the
    // distance from the top, and a zero width delta means as wide as the backdrop.
    rt.anchorMin = {0, 0};
    rt.anchorMax = {1, 0};
    rt.pivot = {0.5f, 0};
    // RaiseForQuiz works out the counter's lower edge with the same 1.6, so the two must change
    // together or lifted elements may cover the counter.
    rt.sizeDelta = {0, 1.6f * font};
    rt.anchoredPosition = {0, QuizCounterTopFraction * H};
    auto& t = c.AddComponent<platform::Text>();
    t.fontSize = static_cast<int>(std::lround(font));
    t.align = platform::TextAlign::Center;
    t.valign = platform::TextVAlign::Middle;
    t.wrap = false;
    t.richText = false;
    t.raycastTarget = false;
    // Takes weight and colour from the question's text, slightly faded; without a question the
    // text's defaults stay.
    if (auto* q = TextOf(First(g->storyChoiceGUIElements))) {
      t.bold = q->bold;
      t.color = q->color;
      t.color.a = 0.75f;
    }
    g->quizCounter = &c;
  }
  g->quizCounter->GetComponent<platform::Text>()->text = text;
  // An empty text hides the counter but keeps the object for the next call.
  g->quizCounter->SetActive(!text.empty());
}

void GUIManager::EndQuizOverlay() { EndQuizOverlay(false); }

void GUIManager::EndQuizOverlay(bool holdForNext) {
  auto* g = Instance();
  if (!g) return;
  g->DestroyQuizCards();
  // On a hold only the cards go. Backdrop, lifts and the StoryChoice state stay until
  // StartQuizOverlay takes them over or ReleaseQuizOverlay closes them.
  if (holdForNext) {
    g->quizOverlayHeld = true;
    return;
  }
  g->ClosingQuizSteps();
}

bool GUIManager::IsQuizOverlayHeld() {
  auto* g = Instance();
  return g && g->quizOverlayHeld;
}

void GUIManager::ReleaseQuizOverlay() {
  auto* g = Instance();
  // Does nothing without a hold, so an overlay that is showing a question is not closed from here.
  if (!g || !g->quizOverlayHeld) return;
  g->quizOverlayHeld = false;
  g->RestoreQuizQuestionSizing();
  g->DestroyQuizContinueButton();
  g->ClosingQuizSteps();
}

// --- instance operations -----------------------------------------------------------------------

void GUIManager::ClosingQuizSteps() {
  RestoreQuizQuestionSizing();
  AnimateGUI(storyChoiceGUIElements, kTriggerOut, 0);
  BlurVolumeFade(false);
  // Only scheduled, so that the backdrop and the raised canvases outlast the out trigger for a
  // while; the state below changes at once.
  ScheduleQuizPresentationExit();
  if (quizHidPlaymodeUI) {
    ToogleAObjActivation(QuizHiddenWhilePlaying(), true, 0);
    quizHidPlaymodeUI = false;
  }
  currentGUIState = quizPreviousState;
}

Elements GUIManager::QuizHiddenWhilePlaying() const {
  // Built anew for hiding and for showing, from the same lists both times. Null entries are
  // dropped before the list goes out.
  Elements out = confirmationGUIElements;
  out.insert(out.end(), playmodeGUIElements.begin(), playmodeGUIElements.end());
  out.push_back(At(playPauseGUIElements, 1));
  out.push_back(At(playPauseGUIElements, 2));
  out.push_back(At(chapterSelectGUIElements, 0));
  std::erase(out, nullptr);
  return out;
}

void GUIManager::EnterQuizPresentation(platform::Color storyColor) {
  // Raising the generation first makes a pending QuizExitAfter stale, so it cannot tear down the
  // new backdrop. If closing waits with 2 and a new quiz makes it 3, the wait ends, finds 2 and
  // does nothing. The old presentation is therefore removed right here, which also puts its
  // elements home before they are measured again.
  ++quizPresentationGeneration;
  ExitQuizPresentation();
  GameObject* layer = platform::FindInScene(world(), "Quiz_Layer");
  GameObject& backdrop = layer ? layer->CreateChild("Quiz Backdrop") : world().scene().CreateObject("Quiz Backdrop");
  // Without the layer the backdrop is a root object of its own and has to be kept over scene loads
  // itself.
  if (!layer) backdrop.SetDontDestroyOnLoad();
  backdrop.AddComponent<platform::RectTransform>().Stretch();
  backdrop.AddComponent<platform::Canvas>().sortOrder = QuizBackdropOrder;
  auto& image = backdrop.AddComponent<platform::Image>();
  image.color = Dimmed(storyColor);
  // The backdrop takes the clicks that would otherwise reach the screens beneath it.
  image.raycastTarget = true;
  quizBackdrop = &backdrop;
  // The question first: the card area keeps below it.
  RaiseForQuiz(First(storyChoiceGUIElements), QuizQuestionLiftFraction);
  RaiseForQuiz(choiceCardParent, QuizLiftFraction);
  StartRoutine(QuizLiftEachFrame(quizPresentationGeneration));
}

void GUIManager::RaiseForQuiz(GameObject* target, float liftFraction) {
  if (!target) return;
  QuizRaise raise;
  raise.target = target;
  raise.alive = Alive(target);
  // An enabled canvas of the element's own keeps its order on record for ExitQuizPresentation. A
  // disabled one is reused instead of adding a second; this includes one left from an earlier
  // quiz, as the exit only switches it off.
  if (auto* own = target->GetComponent<platform::Canvas>(); own && own->enabled()) {
    raise.canvas = own;
    raise.hadOverride = true;
    raise.order = own->sortOrder;
  } else {
    raise.canvas = own ? own : &target->AddComponent<platform::Canvas>();
    raise.canvasIsOurs = true;
    raise.canvas->SetEnabled(true);
  }
  raise.canvas->sortOrder = QuizBackdropOrder + 1;
  // The lift never takes the element over the counter or over what was lifted before it.
  float floor = (QuizCounterTopFraction + 1.6f * QuizCounterFontFraction) * H;
  // The target itself is not in quizRaises yet. Were it pushed before this loop, its own lower
  // edge would become the floor and the lift would always be 0.
  for (const QuizRaise& r : quizRaises)
    if (Exists(r.target, r.alive)) {
      const platform::Rect above = ReferenceRect(*r.target);
      floor = std::max(floor, above.y + above.h);
    }
  // The lift is limited to the free room above. With a floor of 100, a gap of 20 and a top at 300,
  // the room is 180, so a wanted lift of 250 becomes 180; a top at 110 gives -10 and no lift.
  const float room = ReferenceRect(*target).y - (floor + QuizLiftGap);
  const float lift = std::clamp(room, 0.0f, liftFraction * H);
  quizRaises.push_back(raise);
  auto* rt = target->GetComponent<platform::RectTransform>();
  if (!rt) return;
  // An animator may write the position again at any frame, so such an element is lifted by the
  // routine below; any other is lifted once, with its home position kept for the exit.
  if (target->GetComponent<platform::Animator>()) {
    quizLiftedByFrame.push_back(target);
    // Stores the limited lift, not the fraction asked for, so later frames respect the floor too.
    // The three lists share one index and must grow together.
    quizLiftedByFrameFraction.push_back(lift / H);
    quizLiftedByFrameLast.push_back(rt->anchoredPosition);
    // Until the first frame's step the element stands lifted as well.
    rt->anchoredPosition.y -= lift;
    // Stores the lifted position over the one just pushed; otherwise the routine would see a
    // change on its first pass and lift the element twice.
    quizLiftedByFrameLast.back() = rt->anchoredPosition;
  } else {
    quizLiftedOnce.push_back(target);
    quizLiftedHome.push_back(rt->anchoredPosition);
    rt->anchoredPosition.y -= lift;
  }
}

// Ends when the backdrop goes or the generation changes. Closing raises the generation, so
// positions the out animation sets after that stay as they are.
Routine GUIManager::QuizLiftEachFrame(int generation) {
  // Routines run after every component's update, so this follows the frame's animation: where
  // the animation set the position again, the lift goes on top of it.
  while (quizBackdrop && generation == quizPresentationGeneration) {
    for (std::size_t i = 0; i < quizLiftedByFrame.size(); ++i) {
      auto* rt = quizLiftedByFrame[i]->GetComponent<platform::RectTransform>();
      // An unchanged position already contains the lift; lifting it again would make the element
      // climb every frame. With a lift of 80, an animated 500 becomes 420; 420 is then left alone,
      // while a newly written 510 becomes 430.
      if (!rt || rt->anchoredPosition == quizLiftedByFrameLast[i]) continue;
      rt->anchoredPosition.y -= quizLiftedByFrameFraction[i] * H;
      quizLiftedByFrameLast[i] = rt->anchoredPosition;
    }
    co_await platform::NextFrame();
  }
}

void GUIManager::ScheduleQuizPresentationExit() {
  // The new number stops the lifting routine and marks this exit; a quiz that opens during the
  // wait raises it again.
  ++quizPresentationGeneration;
  StartRoutine(QuizExitAfter(quizPresentationGeneration));
}

Routine GUIManager::QuizExitAfter(int generation) {
  co_await platform::WaitSecondsRealtime(QuizExitDelay);
  // A different number means that a later entry has already removed this presentation, or that a
  // later exit will.
  if (generation == quizPresentationGeneration) ExitQuizPresentation();
}

// Puts positions back, then canvases, then removes what hangs on the backdrop. quizRaises is
// cleared only after the position loops, because its tokens tell them whether a target still
// exists. With nothing entered the lists are empty and nothing happens.
void GUIManager::ExitQuizPresentation() {
  std::vector<std::weak_ptr<void>> alive;
  for (std::size_t i = 0; i < quizLiftedOnce.size(); ++i) {
    GameObject* o = quizLiftedOnce[i];
    auto raise = std::find_if(quizRaises.begin(), quizRaises.end(), [o](const QuizRaise& r) { return r.target == o; });
    if (raise == quizRaises.end() || !Exists(o, raise->alive)) continue;
    if (auto* rt = o->GetComponent<platform::RectTransform>()) rt->anchoredPosition = quizLiftedHome[i];
  }
  // An animated element goes back down by its lift; its next animation sets it anew anyway.
  for (std::size_t i = 0; i < quizLiftedByFrame.size(); ++i) {
    GameObject* o = quizLiftedByFrame[i];
    auto raise = std::find_if(quizRaises.begin(), quizRaises.end(), [o](const QuizRaise& r) { return r.target == o; });
    if (raise == quizRaises.end() || !Exists(o, raise->alive)) continue;
    auto* rt = o->GetComponent<platform::RectTransform>();
    // Only a position that still holds the lift is lowered. With a lift of 80, 420 goes back to
    // 500, but a value the animation wrote since has no lift in it and stays.
    if (rt && rt->anchoredPosition == quizLiftedByFrameLast[i]) rt->anchoredPosition.y += quizLiftedByFrameFraction[i] * H;
  }
  quizLiftedOnce.clear();
  quizLiftedHome.clear();
  quizLiftedByFrame.clear();
  quizLiftedByFrameFraction.clear();
  quizLiftedByFrameLast.clear();
  for (const QuizRaise& r : quizRaises) {
    if (!Exists(r.target, r.alive)) continue;
    // A canvas enabled for the quiz is switched off, not removed; RaiseForQuiz finds it again next
    // time. One that was in use before gets its order back.
    if (r.canvasIsOurs) {
      r.canvas->SetEnabled(false);
    } else {
      r.canvas->sortOrder = r.order;
      r.canvas->SetEnabled(r.hadOverride);
    }
  }
  quizRaises.clear();
  DestroyQuizContinueButton();
  // The counter is a child of the backdrop destroyed next, so the pointer is dropped with it and
  // SetQuizCounter builds a new one.
  quizCounter = nullptr;
  if (quizBackdrop) world().scene().Destroy(quizBackdrop);
  quizBackdrop = nullptr;
}

void GUIManager::DestroyQuizCards() {
  // Every child of the card area goes, whoever made it. Counting down keeps the remaining indices
  // valid even if a child leaves the list at once.
  if (choiceCardParent)
    for (std::size_t i = choiceCardParent->children().size(); i-- > 0;)
      world().scene().Destroy(choiceCardParent->children()[i].get());
  storyChoiceCardObjs.clear();
  DestroyQuizContinueButton();
}

void GUIManager::ShowQuizCard(const std::vector<StoryChoiceAnswer>& a, const std::string& text, platform::Color color,
                              bool feedback) {
  DestroyQuizCards();
  GameObject* questionObj = First(storyChoiceGUIElements);
  platform::Text* q = TextOf(questionObj);
  // Read once, before the first fitting and SetPlain change the text; a later reading could take a
  // shrunken size for the authored one.
  if (q && !quizQuestionAutoSizeKnown) {
    // The question shrinks to fit its box while the overlay shows it, from the size authored.
    quizQuestionAutoSizeKnown = true;
    quizQuestionAutoSize = false;
    quizQuestionAuthoredSize = q->fontSize;
    quizQuestionRichText = q->richText;
  }
  if (feedback) {
    // At the question's size; smaller only where the line would leave its box.
    if (q && quizQuestionFontSize > 0) q->fontSize = static_cast<int>(quizQuestionFontSize);
    SetPlain(questionObj, text);
    if (q) FitQuizQuestion(*questionObj, *q);
    answers.clear();
    question = text;
    CreateQuizContinueButton(color);
    return;
  }
  if (q) {
    // Each question starts from the authored size again, so a long one does not leave the next one
    // small.
    q->fontSize = quizQuestionAuthoredSize;
    SetPlain(questionObj, text);
    FitQuizQuestion(*questionObj, *q);
    // The fitted size is kept for the feedback that follows, so the text does not jump in size
    // between the two.
    quizQuestionFontSize = static_cast<float>(q->fontSize);
  }
  answers = a;
  question = text;
  CreateStoryChoiceCardList(a, color);
  // The cards are new objects, so they need the trigger themselves; StartQuizOverlay sends it only
  // to the question elements.
  AnimateGUI(storyChoiceCardObjs, kTriggerIn, 0);
}

void GUIManager::FitQuizQuestion(GameObject& element, platform::Text& text) {
  const platform::Rect box = ReferenceRect(element);
  auto& fonts = platform::CurrentView().fonts();
  // Sizes go down in steps of 2 and the last one is not measured. From 40 with a fraction of 0.5,
  // 40 to 22 are tried and 20 is taken as it is, even if the text still overflows.
  const int smallest = static_cast<int>(static_cast<float>(text.fontSize) * QuizQuestionMinFontFraction);
  for (; text.fontSize > smallest; text.fontSize -= 2) {
    float bottom = 0;
    for (const auto& run : text.Layout(fonts, box.w, box.h)) bottom = std::max(bottom, run.y + run.height);
    // Text too tall for its box can stick out at the top as well as the bottom, so the first run
    // is checked too; half a unit is let through on either side.
    if (bottom <= box.h + 0.5f && (text.runs().empty() || text.runs().front().y >= -0.5f)) break;
  }
}

void GUIManager::RestoreQuizQuestionSizing() {
  // Acts only once ShowQuizCard has noted the authored values. They are not used up, so calling it
  // twice gives the same result.
  if (auto* q = TextOf(First(storyChoiceGUIElements)); q && quizQuestionAutoSizeKnown) {
    q->fontSize = quizQuestionAuthoredSize;
    q->richText = quizQuestionRichText;
  }
}

void GUIManager::CreateStoryChoiceCardList(const std::vector<StoryChoiceAnswer>& a, platform::Color cardColor) {
  storyChoiceCardObjs.clear();
  if (!library || !choiceCardParent) return;
  for (const StoryChoiceAnswer& answer : a) {
    GameObject* cardObj = library->Instantiate(answerCardTemplate, *choiceCardParent);
    // Every answer uses the same template, so the list ends at the first failure; cards made
    // before it stay.
    if (!cardObj) break;
    auto& card = cardObj->AddComponent<ChoiceCard>();
    card.Setup(answer.indicator, "");
    if (GameObject* label = platform::FindByName(*cardObj, "AnswerCard_Text")) {
      SetPlain(label, answer.answer);
      label->GetComponent<platform::Text>()->color = cardColor;
    }
    if (auto* badge = platform::FindByName(*cardObj, "AnswerCard_Badge"))
      if (auto* img = badge->GetComponent<platform::Image>()) img->color = cardColor;
    if (auto* button = cardObj->GetComponentInChildren<platform::Button>()) {
      button->interactable = true;
      if (auto* img = button->gameObject().GetComponent<platform::Image>()) img->raycastTarget = true;
      // Copied for the handler, which runs long after the loop's reference is gone.
      const StoryChoiceIndicator which = answer.indicator;
      button->subscriptions().Add(button->onClick.Subscribe([which](const void*, const platform::ClickEventArgs&) {
        // A click on a card that outlives its quiz is dropped.
        if (QuizRuntime::IsActive()) QuizRuntime::SubmitAnswer(which);
      }));
    }
    // Collects the animated parts of all cards, so that one AnimateGUI call in ShowQuizCard starts
    // them together.
    storyChoiceCardObjs.insert(storyChoiceCardObjs.end(), card.animatedObjs.begin(), card.animatedObjs.end());
  }
}

void GUIManager::CreateQuizContinueButton(platform::Color cardColor) {
  if (!quizBackdrop) return;
  GameObject& button = quizBackdrop->CreateChild("Quiz Continue");
  auto& rt = button.AddComponent<platform::RectTransform>();
  const float d = QuizContinueDiameterFraction * H;
  rt.anchorMin = rt.anchorMax = rt.pivot = {0.5f, 0.5f};
  rt.sizeDelta = {d, d};
  if (choiceCardParent) {
    const platform::Rect area = ReferenceRect(*choiceCardParent);
    // The offset counts from the screen's middle, so half the height is taken off the area's
    // centre. If H were 1080, an area at 600 with height 200 has its centre at 700 and gives 160
    // below the middle.
    rt.anchoredPosition = {0, area.y + area.h / 2 - H / 2};  // x: the screen's middle
  } else {
    rt.anchoredPosition = {0, 0.15f * H};
  }
  auto& fade = button.AddComponent<platform::FadeGroup>();
  fade.alpha = 0;
  auto& circle = button.AddComponent<platform::Image>();
  circle.sprite = "QuizUI/QuizCircle";
  circle.color = {1, 1, 1, 1};
  circle.raycastTarget = true;
  GameObject& check = button.CreateChild("Check");
  auto& crt = check.AddComponent<platform::RectTransform>();
  // With a zero size delta the anchors alone set the size: 52% of the circle's width and 44% of
  // its height, centred.
  crt.anchorMin = {0.24f, 0.28f};
  crt.anchorMax = {0.76f, 0.72f};
  crt.sizeDelta = {0, 0};
  auto& mark = check.AddComponent<platform::Image>();
  mark.sprite = "QuizUI/QuizCheck";
  mark.color = Dimmed(cardColor);
  mark.raycastTarget = false;
  auto& b = button.AddComponent<platform::Button>();
  b.subscriptions().Add(b.onClick.Subscribe([this](const void*, const platform::ClickEventArgs&) { OnQuizContinuePressed(); }));
  quizContinueButton = &button;
  StartRoutine(FadeCanvasGroup(&fade, 1, QuizContinueFadeIn, {}));
}

void GUIManager::OnQuizContinuePressed() {
  // A second click during the fade-out finds no button and is ignored, so one feedback is answered
  // once.
  if (!quizContinueButton) return;
  AudioSystem::PlayAudio(TrackType::GUI, AudioSystem::LoadActionAudio(AudioClipTypes::Click), false, AudioFade::None,
                         true);
  // Taken out of the member before the answer is submitted. The next card calls DestroyQuizCards,
  // which would otherwise destroy this button in the middle of its fade.
  GameObject* button = std::exchange(quizContinueButton, nullptr);
  if (auto* b = button->GetComponent<platform::Button>()) b->interactable = false;
  auto* fade = button->GetComponent<platform::FadeGroup>();
  fade->interactable = false;
  std::weak_ptr<void> alive = Alive(button);
  // The callback runs even if the button went with the backdrop meanwhile, hence the token check
  // before destroying it.
  StartRoutine(FadeCanvasGroup(fade, 0, QuizContinueFadeOut, [this, button, alive] {
    if (Exists(button, alive)) world().scene().Destroy(button);
  }));
  // Comes last because the runtime may show the next card from within this call. Feedback offers
  // no choice, so the press is always sent as A.
  QuizRuntime::SubmitAnswer(StoryChoiceIndicator::A);
}

void GUIManager::DestroyQuizContinueButton() {
  // The pointer is cleared in the same step, so repeated calls do nothing. A button already
  // pressed is no longer held here and finishes its own fade.
  if (GameObject* button = std::exchange(quizContinueButton, nullptr)) world().scene().Destroy(button);
}

Routine GUIManager::FadeCanvasGroup(platform::FadeGroup* group, float target, float seconds,
                                    std::function<void()> done) {
  // A null group returns without calling done.
  if (!group) co_return;
  const std::weak_ptr<void> alive = group->AliveToken();
  const float start = group->alpha;
  float t = 0;
  // The group may be destroyed between frames, so the token is tested before each write. From 0 to
  // 1 over 0.4 s, the alpha at 0.1 s is 0.25.
  while (!alive.expired() && t < seconds) {
    group->alpha = start + (target - start) * std::clamp(t / seconds, 0.0f, 1.0f);
    co_await platform::NextFrame();
    // Unscaled time lets the fade go on while game time is slowed or stopped.
    t += platform::World::Current().clock().unscaledDeltaTime;
  }
  // Lands exactly on the target, and sets it at once when seconds is 0 or less.
  if (!alive.expired()) group->alpha = target;
  // Called for a vanished group too, so a callback must check for itself what it touches.
  if (done) done();
}

}  // namespace qor
