// The quiz overlay over the authored screens, driven by taps as a finger makes them: the
// backdrop and what is lifted above it, answers and the continue button reaching the quiz,
// the counter, two quizzes under one held backdrop, a new overlay right after an old one,
// the playmode controls, plain server texts, the question's fitted size, and the dialogue of a
// chapter's end for a pupil in a class, from the invitation to the release.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/storage/MemoryCredentialStore.h"
#include "platform/ui/Input.h"
#include "support/ScreenWorld.h"
#include "system/ClassSystem/ClassSession.h"
#include "system/ClassSystem/QorRun.h"
#include "system/ClassSystem/QorSessionFlow.h"
#include "system/ClassSystem/SessionQueue.h"
#include "system/ClassSystem/StubQorApi.h"
#include "system/GUI/ChoiceCard.h"
#include "system/QuizSystem/QuizRuntime.h"
#include "system/SaveSystem/SaveGameManager.h"

namespace qor::test {
namespace {

using A = StoryChoiceIndicator;
using platform::GameObject;

QuizQuestion Question(const std::string& text, A correct, std::vector<std::string> answers) {
  return QuizQuestion(text, correct, answers);
}

struct OverlayWorld : ScreenWorld {
  OverlayWorld() {
    // Each test body starts with the start-up prompts confirmed and the screens settled. The
    // held-backdrop test relies on this, as it asserts the main menu before doing anything else.
    ConfirmPrompts();
    Settle();
  }
  platform::View& view() { return world->Static<platform::View>(); }
  GameObject* Backdrop() { return gui->quizBackdrop; }
  platform::Text& QuestionText() { return *Comp<platform::Text>("StoryChoice_Question"); }

  // Press and release are both entered before the single frame runs, so what that frame handles is
  // visible on return. Effects behind a delay, such as the feedback, need the caller to advance
  // the world further.
  void TapAt(platform::Vec2 p) {
    auto& input = platform::CurrentInput();
    input.TouchDown(p);
    input.TouchUp(p);
    world->RunFrames(1);
  }
  // The tap goes by position, not by object: it lands on whatever lies on top at the element's
  // centre, so a covered element does not get it.
  void TapOn(GameObject& o) { TapAt(view().WindowRect(o).Center()); }
  // The face of the answer card with this letter.
  GameObject* CardFace(A which) {
    // Looks the card up by its letter in the current list, skipping null entries and objects
    // without a ChoiceCard. Fetch the face anew after the cards change, since the list is refilled
    // for each question.
    for (GameObject* o : gui->storyChoiceCardObjs) {
      auto* card = o ? o->GetComponent<ChoiceCard>() : nullptr;
      if (card && card->indicator == which) return platform::FindByName(*o, "AnswerCard_Face");
    }
    return nullptr;
  }
  // Gives the labels in list order and an empty vector when there are no cards. The wait for the
  // OK card near the end can therefore compare against it while cards are still being swapped.
  std::vector<std::string> CardTexts() {
    std::vector<std::string> out;
    for (GameObject* o : gui->storyChoiceCardObjs)
      if (auto* t = platform::FindByName(*o, "AnswerCard_Text")) out.push_back(t->GetComponent<platform::Text>()->text);
    return out;
  }
  // The assertion leaves this helper, not the calling test, so after a missing card the test goes
  // on to its next check. It also requires the helper to return void.
  void TapCard(A which) {
    GameObject* face = CardFace(which);
    ASSERT_TRUE(face) << "no card " << StoryChoiceIndicatorName(which);
    TapOn(*face);
  }
  void TapContinue() {
    ASSERT_TRUE(gui->quizContinueButton) << "no continue button";
    TapOn(*gui->quizContinueButton);
  }
  // Index of the first draw command of an element (or of a descendant); -1 when not drawn.
  int DrawIndex(const GameObject& o) {
    // The build comes first so that the list matches the present state. Later commands paint over
    // earlier ones, so a greater index means drawn on top; the parent walk lets a group without a
    // picture of its own count through its children.
    view().Build();
    const auto& list = view().drawList();
    for (std::size_t i = 0; i < list.size(); ++i)
      for (const GameObject* p = list[i].object; p; p = p->parent())
        if (p == &o) return static_cast<int>(i);
    return -1;
  }
  // A missing counter and a hidden one both read as an empty string, so a test using this cannot
  // tell the two apart.
  std::string CounterText() {
    if (!gui->quizCounter || !gui->quizCounter->activeInHierarchy()) return "";
    return gui->quizCounter->GetComponent<platform::Text>()->text;
  }
};

// An answer's letter comes from its place in the list: B in the first question is the second
// answer, Kronprinsen, and A in the second is Flåden. The tests' right and wrong taps depend on
// this order.
const std::vector<QuizQuestion> kTwo{Question("Hvem styrede København i 1807?", A::B, {"Napoleon", "Kronprinsen", "Nelson"}),
                                     Question("Hvad blev taget med til England?", A::A, {"Flåden", "Kronborg"})};

TEST(QuizOverlay, AQuizShowsOverABackdropAndIsAnsweredByTapsUntilItsEnd) {
  OverlayWorld w;
  GUIManager::TransitionMainMenuToChapterSelect();
  w.Settle();
  w.ConfirmPrompts();
  ASSERT_EQ(w.gui->currentGUIState, GUIState::ChapterSelect);
  const platform::Color story = GUIManager::GetStoryColor(0);
  auto* home = w.gui->choiceCardParent->GetComponent<platform::RectTransform>();
  // Read before the quiz starts, because the quiz shifts this same object; the end of the test
  // compares against it for an exact return.
  const platform::Vec2 homePos = home->anchoredPosition;
  // The counter shows a callback that runs twice, and the -1 values tell a callback that never ran
  // from a score of 0.
  int done = 0, right = -1, total = -1;
  QuizRuntime::StartQuiz(kTwo, story, "1807", [&](int c, int t) { ++done, right = c, total = t; });
  w.Settle(1);

  // The backdrop on the Quiz layer, in the darker story colour, takes every touch beneath it.
  GameObject* backdrop = w.Backdrop();
  ASSERT_TRUE(backdrop);
  EXPECT_EQ(backdrop->parent(), &w.Get("Quiz_Layer"));
  auto* img = backdrop->GetComponent<platform::Image>();
  EXPECT_FLOAT_EQ(img->color.r, story.r * 0.85f);
  EXPECT_FLOAT_EQ(img->color.b, story.b * 0.85f);
  EXPECT_EQ(w.gui->currentGUIState, GUIState::StoryChoice);
  // The same window point is probed twice: here it must hit the backdrop, and after the quiz it
  // must hit something else. Picking works on the last build, hence the Build before each probe.
  const platform::Rect playRect = w.view().WindowRect(w.Get("ChapterSelect_TimelineButton"));
  w.view().Build();
  const auto* hit = w.view().Pick(playRect.Center());
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object, backdrop) << "chapter select's play button lies under the backdrop";

  // Question and cards are drawn over the backdrop; the card area moved up.
  EXPECT_EQ(w.QuestionText().text, kTwo[0].question);
  EXPECT_EQ(w.CardTexts(), (std::vector<std::string>{"Napoleon", "Kronprinsen", "Nelson"}));
  EXPECT_GT(w.DrawIndex(*w.CardFace(A::A)), w.DrawIndex(*backdrop));
  EXPECT_GT(w.DrawIndex(w.Get("StoryChoice_Question")), w.DrawIndex(*backdrop));
  EXPECT_LT(home->anchoredPosition.y, homePos.y);
  EXPECT_EQ(w.CounterText(), "1/2");

  // A wrong answer: the feedback line with the continue button, in the question's place.
  w.TapCard(A::C);
  // Just past the delay the cards are gone and the button exists, but it may still be fading in.
  // Its full opacity is checked after a further 0.3 seconds.
  w.world->RunSeconds(QuizRuntime::DelayBeforeFeedback + 0.05);
  EXPECT_TRUE(w.gui->storyChoiceCardObjs.empty());
  ASSERT_TRUE(w.gui->quizContinueButton);
  EXPECT_NE(w.QuestionText().text, kTwo[0].question);
  // C, Nelson, was tapped, so finding Kronprinsen in the text shows that the feedback names the
  // right answer and does not merely repeat the chosen one.
  EXPECT_NE(w.QuestionText().text.find("Kronprinsen"), std::string::npos) << w.QuestionText().text;
  w.world->RunSeconds(0.3);
  EXPECT_FLOAT_EQ(w.gui->quizContinueButton->GetComponent<platform::FadeGroup>()->alpha, 1);
  w.TapContinue();
  // The pointer is cleared before the wait for the next question is over, so a second TapContinue
  // in that gap would fail its assertion.
  EXPECT_FALSE(w.gui->quizContinueButton) << "a press forgets the button at once";
  w.world->RunSeconds(QuizRuntime::DelayBeforeNext + 0.1);
  EXPECT_EQ(w.QuestionText().text, kTwo[1].question);
  EXPECT_EQ(w.CounterText(), "2/2");

  // The right answer, its feedback, and the end: the screen comes back as it was.
  w.world->RunSeconds(0.6);
  w.TapCard(A::A);
  w.world->RunSeconds(QuizRuntime::DelayBeforeFeedback + 0.3);
  w.TapContinue();
  w.world->RunSeconds(QuizRuntime::DelayBeforeNext + 0.1);
  EXPECT_EQ(done, 1);
  // The first question was answered with C instead of B and the second rightly with A, which gives
  // 1 right of 2.
  EXPECT_EQ(right, 1);
  EXPECT_EQ(total, 2);
  // The end has two stages: the state returns and the callback runs first, while the backdrop
  // object stays until QuizExitDelay has passed.
  EXPECT_EQ(w.gui->currentGUIState, GUIState::ChapterSelect);
  EXPECT_TRUE(w.Backdrop()) << "the backdrop goes only after its delay";
  w.world->RunSeconds(GUIManager::QuizExitDelay + 0.1);
  EXPECT_FALSE(w.Backdrop());
  EXPECT_EQ(home->anchoredPosition, homePos);
  auto* own = w.gui->choiceCardParent->GetComponent<platform::Canvas>();
  EXPECT_TRUE(!own || !own->enabled()) << "the card area is drawn with its screen again";
  w.view().Build();
  hit = w.view().Pick(playRect.Center());
  ASSERT_TRUE(hit);
  // The old backdrop pointer is only compared here, not followed, because its object has been
  // removed by now.
  EXPECT_NE(hit->object, backdrop);
}

TEST(QuizOverlay, TwoQuizzesUnderOneHeldBackdropReturnToTheScreenBeforeTheFirst) {
  OverlayWorld w;
  ASSERT_EQ(w.gui->currentGUIState, GUIState::MainMenu);
  // With this set, the end of the quiz holds the overlay instead of closing it. It is set before
  // the start here and during the running quiz further down; both must lead to a hold.
  QuizRuntime::SetChainNext(true);
  // The final false leaves out the feedback step, so a tapped card leads on after DelayBeforeNext
  // alone, without a continue button. The empty callback is allowed.
  QuizRuntime::StartQuiz({kTwo[1]}, GUIManager::GetStoryColor(0), "", {}, false);
  w.Settle(1);
  GameObject* first = w.Backdrop();
  ASSERT_TRUE(first);
  EXPECT_EQ(w.CounterText(), "") << "a quiz of one question has no counter";
  // B is the wrong answer to this question; a wrong answer ends a one-question quiz just as a
  // right one does.
  w.TapCard(A::B);
  w.world->RunSeconds(QuizRuntime::DelayBeforeNext + 0.1);
  EXPECT_TRUE(GUIManager::IsQuizOverlayHeld());
  w.world->RunSeconds(1);
  EXPECT_EQ(w.Backdrop(), first);
  EXPECT_EQ(w.gui->currentGUIState, GUIState::StoryChoice);

  QuizRuntime::StartQuiz({kTwo[0]}, GUIManager::GetStoryColor(0), "", {}, false);
  w.Settle(1);
  EXPECT_FALSE(GUIManager::IsQuizOverlayHeld());
  EXPECT_EQ(w.Backdrop(), first) << "the next quiz comes on the same backdrop";
  EXPECT_EQ(w.QuestionText().text, kTwo[0].question);
  QuizRuntime::SetChainNext(true);
  w.TapCard(A::A);
  w.world->RunSeconds(QuizRuntime::DelayBeforeNext + 0.1);
  ASSERT_TRUE(GUIManager::IsQuizOverlayHeld());
  GUIManager::ReleaseQuizOverlay();
  EXPECT_FALSE(GUIManager::IsQuizOverlayHeld());
  // StoryChoice was the current state when the second quiz began. Returning to the main menu shows
  // that the state from before the first quiz was kept across the hold.
  EXPECT_EQ(w.gui->currentGUIState, GUIState::MainMenu);
  w.world->RunSeconds(GUIManager::QuizExitDelay + 0.1);
  EXPECT_FALSE(w.Backdrop());
  GUIManager::ReleaseQuizOverlay();  // without a hold: nothing
  EXPECT_EQ(w.gui->currentGUIState, GUIState::MainMenu);
}

TEST(QuizOverlay, ANewOverlayRightAfterAnEndOutlivesTheOldRemoval) {
  OverlayWorld w;
  GUIManager::StartQuizOverlay(kTwo[0].answers, kTwo[0].question, {0.5f, 0.2f, 0.2f, 1});
  GUIManager::EndQuizOverlay();
  // An ended backdrop is removed after a delay, so a start soon after an end can meet a removal
  // still on its way. That removal must not take the second backdrop, which is checked again a
  // second later.
  w.world->RunSeconds(0.2);
  GUIManager::StartQuizOverlay(kTwo[1].answers, kTwo[1].question, {0.2f, 0.2f, 0.5f, 1});
  GameObject* second = w.Backdrop();
  ASSERT_TRUE(second);
  w.world->RunSeconds(1);
  EXPECT_EQ(w.Backdrop(), second);
  // The pointer alone could survive while nothing is painted, so the draw list is asked as well.
  EXPECT_GE(w.DrawIndex(*second), 0) << "the new backdrop is still drawn";
  EXPECT_EQ(w.CardTexts(), (std::vector<std::string>{"Flåden", "Kronborg"}));
  // Counter and continue button need a backdrop.
  GUIManager::EndQuizOverlay(false);
  w.world->RunSeconds(1);
  GUIManager::SetQuizCounter("1/3");
  GUIManager::ShowQuizFeedback("Rigtigt!", {1, 1, 1, 1});
  EXPECT_FALSE(w.gui->quizCounter);
  EXPECT_FALSE(w.gui->quizContinueButton);
}

TEST(QuizOverlay, InPlaymodeTheControlsGoWhileTheQuizShowsAndComeBackAfter) {
  OverlayWorld w;
  // The state is set directly, without a transition, so nothing has switched the controls on. The
  // loop below enables their images by hand; otherwise finding one disabled later would prove
  // nothing.
  w.gui->currentGUIState = GUIState::Playmode;
  const auto hidden = w.gui->QuizHiddenWhilePlaying();
  // An empty list would let the loop pass without preparing anything.
  ASSERT_FALSE(hidden.empty());
  for (GameObject* o : hidden)
    if (auto* i = o->GetComponent<platform::Image>()) i->SetEnabled(true);
  GameObject* rewind = w.gui->playmodeGUIElements.at(4);
  GUIManager::StartQuizOverlay(kTwo[0].answers, kTwo[0].question, {1, 1, 1, 1});
  EXPECT_FALSE(rewind->GetComponent<platform::Image>()->enabled());
  GUIManager::EndQuizOverlay(false);
  EXPECT_TRUE(rewind->GetComponent<platform::Image>()->enabled());
  EXPECT_EQ(w.gui->currentGUIState, GUIState::Playmode);
  // Outside playmode nothing of it is touched.
  w.gui->currentGUIState = GUIState::ChapterSelect;
  // Switched off by hand before the overlay starts: ending the overlay must not switch on a
  // control that it did not hide itself.
  rewind->GetComponent<platform::Image>()->SetEnabled(false);
  GUIManager::StartQuizOverlay(kTwo[0].answers, kTwo[0].question, {1, 1, 1, 1});
  GUIManager::EndQuizOverlay(false);
  EXPECT_FALSE(rewind->GetComponent<platform::Image>()->enabled());
  EXPECT_EQ(w.gui->currentGUIState, GUIState::ChapterSelect);
}

TEST(QuizOverlay, ServerTextsAreShownAsWrittenNeverAsMarkup) {
  OverlayWorld w;
  const std::string q = "Hvad betyder <b>fed</b> og <color=#FF0000>rød</color>?";
  GUIManager::StartQuizOverlay({{"<size=200>stor</size>", A::A}, {"a < b", A::B}}, q, {1, 1, 1, 1});
  w.Settle(1);
  w.view().Build();
  // VisibleText is what remains once markup is applied, so finding the tags there shows they were
  // not interpreted. The raw text field would contain them either way.
  EXPECT_NE(w.QuestionText().VisibleText().find("<b>fed</b>"), std::string::npos) << w.QuestionText().VisibleText();
  GameObject* face = w.CardFace(A::A);
  ASSERT_TRUE(face);
  auto* label = platform::FindByName(*face, "AnswerCard_Text")->GetComponent<platform::Text>();
  EXPECT_NE(label->VisibleText().find("<size=200>"), std::string::npos);
  // Had the tag been obeyed, a run would have size 200 instead of the label's own font size.
  for (const auto& run : label->runs()) EXPECT_EQ(run.size, label->fontSize) << "no size tag took effect";
  GUIManager::EndQuizOverlay(false);
  // The quiz borrows the question element of the story choice, so its markup setting has to be put
  // back when the overlay ends.
  EXPECT_TRUE(w.QuestionText().richText) << "the story choice's own question keeps its markup";
}

TEST(QuizOverlay, ALongQuestionShrinksToItsBoxAndItsFeedbackKeepsThatSize) {
  OverlayWorld w;
  const int authored = w.QuestionText().fontSize;
  std::string longText;
  // The sentence is 50 characters with its closing space, so nine of them make 450, too much for
  // the box at the authored size.
  for (int i = 0; i < 9; ++i) longText += "Hvilket skib sejlede først ind i Øresund den dag? ";
  GUIManager::StartQuizOverlay(kTwo[0].answers, longText, {1, 1, 1, 1});
  const int shrunk = w.QuestionText().fontSize;
  EXPECT_LT(shrunk, authored);
  GUIManager::ShowQuizFeedback("Rigtigt! Det var kronprinsens skib.", {1, 1, 1, 1});
  // This short feedback would not need the smaller size; it keeps it so that the text does not
  // jump between question and feedback.
  EXPECT_EQ(w.QuestionText().fontSize, shrunk);
  GUIManager::ShowQuizQuestion(kTwo[1].answers, kTwo[1].question, {1, 1, 1, 1});
  // Each question is fitted from the authored size, not from the last fitted one, or one long
  // question would leave later ones small.
  EXPECT_EQ(w.QuestionText().fontSize, authored) << "a short question is shown at the authored size";
  GUIManager::EndQuizOverlay(false);
  EXPECT_EQ(w.QuestionText().fontSize, authored);
}

TEST(QuizOverlay, APupilInAClassGoesFromTheInvitationThroughTheQuizToTheReleasedScreen) {
  OverlayWorld w;
  // The in-memory store, the stub API and the joined class are all in place before the flow
  // starts, so the run finds a pupil who can submit.
  w.world->services().Set<platform::CredentialStore>(std::make_unique<platform::MemoryCredentialStore>());
  ClassSession::SetApi(std::make_unique<StubQorApi>());
  auto& d = SaveGameManager::Instance().savedData.savedClassData;
  d.joined = true;
  d.code = "mp4r";
  d.participantToken = StubQorApi::DevelopmentToken;
  d.className = "7.a";
  w.gui->storyInFocusID = 0;
  w.gui->chapterInFocusID = 1;
  QorSessionFlow::OnGameplayStarted();
  QorRun::SetTotals(900, 900 / 0.7f, 600);
  int closed = 0;
  // A true result means the flow has taken over the chapter's end and will run the callback when
  // it is done. Everything below depends on that.
  ASSERT_TRUE(QorSessionFlow::OnChapterFinished([&] { ++closed; }));
  w.Settle(1);
  EXPECT_EQ(w.QuestionText().text, "Forbedr dine point ved at svare på 10 spørgsmål om historien.");
  ASSERT_EQ(w.CardTexts(), std::vector<std::string>{"Start"});
  // Kept from the invitation to be compared at the summary: one backdrop object must last through
  // the whole dialogue.
  GameObject* backdrop = w.Backdrop();
  w.TapCard(A::A);
  w.Settle(1);
  int asked = 0;
  // A size above 1 tells the real quiz from the one-card steps around it. IsActive is tested
  // before Instance is used, and the limit of 12 stops a quiz that does not advance.
  while (QuizRuntime::IsActive() && QuizRuntime::Instance()->questions().size() > 1 && asked < 12) {
    EXPECT_EQ(w.CounterText(), std::to_string(asked + 1) + "/" +
                                   std::to_string(QuizRuntime::Instance()->questions().size()));
    const QuizRuntime* q = QuizRuntime::Instance();
    // The right letter is read from the running quiz at its current index, so every answer counts
    // and the summary must read as many right as asked.
    w.TapCard(q->questions()[static_cast<std::size_t>(q->index())].correct);
    w.Settle(0.8);
    w.TapContinue();
    w.Settle(0.8);
    ++asked;
  }
  // Without this, a loop that never ran would go on to look for "0 af 0 rigtige".
  ASSERT_GE(asked, 4);
  w.Settle(1);
  // The summary card with its submit button, on the same backdrop.
  EXPECT_EQ(w.Backdrop(), backdrop);
  EXPECT_NE(w.QuestionText().text.find(std::to_string(asked) + " af " + std::to_string(asked) + " rigtige"),
            std::string::npos)
      << w.QuestionText().text;
  ASSERT_EQ(w.CardTexts(), std::vector<std::string>{"Indsend til klassekonkurrencen"});
  w.TapCard(A::A);
  // The reply comes some time after the tap, so the test waits for the OK card; the limit makes a
  // missing reply fail here instead of hanging.
  ASSERT_TRUE(w.world->RunUntil([&] { return w.CardTexts() == std::vector<std::string>{"OK"}; }, 10));
  const std::string answer = w.QuestionText().text;
  EXPECT_FALSE(answer.empty());
  // A run that was not accepted would be waiting in the queue, so zero means it was delivered. The
  // shown reply is added to the message to explain a failure.
  EXPECT_EQ(SessionQueue::Count(), 0) << "the server took the run: " << answer;
  w.TapCard(A::A);
  w.Settle(1.5);
  // Exactly one call: a flow that closed twice would give 2.
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(GUIManager::IsQuizOverlayHeld());
  EXPECT_FALSE(w.Backdrop()) << "the flow's end released the overlay";
}

}  // namespace
}  // namespace qor::test
