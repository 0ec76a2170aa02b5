#pragma once
// The screen state machine: the one object that knows which screen the app shows. It holds
// the screen state, the story and chapter in focus, the playing flag and the swipe lock, and
// performs every screen change as a fixed sequence of steps over the authored screens: it
// switches the drawing of element groups on, disables buttons, fires animation triggers,
// enables buttons again after a delay, sets the new state, starts or fades the menu music
// and switches the drawing of the screen it left off some frames later. Callers check the
// state; the transitions do not.
//
// The manager is placed in the first scene; `BindScreens` gives it the element groups of
// the authored screens (by position, as the screen file lists them). Without a manager the
// static operations do nothing, CurrentGUIState reads NoState, and the first such call in a
// world logs an error. Without bound screens the transitions only change the state.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Routine.h"
#include "platform/scene/Component.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "system/ContentCreation/StoryChoiceAnswer.h"
#include "system/GUI/GUIState.h"
#include "system/GUI/UserInputController.h"

namespace qor::platform {
class Text;
class Canvas;
class FadeGroup;
class GameObject;
class ViewLibrary;
}

namespace qor {

class BlurVolume;
class IQuizPresenter;
class StoryCard;
struct ChapterData;

class GUIManager : public platform::Component {
 public:
  using Elements = std::vector<platform::GameObject*>;
  static constexpr int NUMBER_OF_AVAILABLE_STORIES = 2;

  GUIState currentGUIState = GUIState::NoState;
  bool chapterIsPlaying = false;
  int storyInFocusID = 0;
  int chapterInFocusID = 0;
  bool swipeIsAllowed = true;
  float swipeBlockedSince = -1;
  // The last recognised touch; its speed drives the story and chapter steps.
  TouchEventArgs currentTouch{TouchType::Tap, 0};
  // Seconds a swipe lock may stand before the next swipe releases it.
  static constexpr float kSwipeLockTimeout = 2.5f;

  std::vector<StoryCard*> storyCardButtons;
  Elements storyDots;
  Elements chapterBars;
  platform::GameObject* lowPoly = nullptr;
  Elements storyChoiceCardObjs;
  std::vector<StoryChoiceAnswer> answers;
  std::string question;
  BlurVolume* blurVolume = nullptr;

  Elements splashScreenGUIElements, mainMenuGUIElements, chapterSelectGUIElements, playmodeGUIElements,
      optionsGUIElements, timelineGUIElements, storyChoiceGUIElements, playPauseGUIElements, confirmationGUIElements,
      optionsMenuGUIElements, storyColorObjs;
  platform::GameObject* optionsMenuCreditGUIElement = nullptr;

  // The authored screens and the template roles they name.
  platform::ViewLibrary* library = nullptr;
  platform::GameObject* storyCardParent = nullptr;
  platform::GameObject* storyDotParent = nullptr;
  platform::GameObject* choiceCardParent = nullptr;
  platform::GameObject* chapterBarParent = nullptr;
  std::string storyCardTemplate = "StoryCard", storyDotTemplate = "StoryDot", answerCardTemplate = "AnswerCard",
              chapterBarTemplate = "ChapterBar";
  // Frames the timeline's exit waits before chapter select animates in when the screens have
  // no timeline column (with one, its `waitDuration`).
  float timelineWaitDuration = 20;

  // Takes the element groups and template roles of built screens; missing names are
  // logged and left out.
  void BindScreens(platform::ViewLibrary& screens);

  // --- view operations on lists of elements ---
  static void AnimateGUI(const Elements& elements, const std::string& trigger, float addedspeed);
  void ToogleAObjActivation(const Elements& elements, bool state, int frameDelay);
  void ChangeButtonStates(const Elements& elements, bool state, float delay);
  static void SetFlag(platform::GameObject* element, const std::string& flag, bool value);

  // --- static operations ---
  static GUIManager* Instance();
  static GUIState CurrentGUIState();
  static void SetCurrentGUIState(GUIState state);
  static bool ChapterIsPlaying();
  static void SetChapterIsPlaying(bool playing);
  static int GetStoryIDInFocus();
  static int GetChapterIDInFocus();
  // The story's name and colour; none and opaque white for an index outside the list.
  static const std::string* GetStoryName(int storyID);
  static platform::Color GetStoryColor(int storyID);

  static void InitializeStoryCardButtons();
  // Swipes: a finger moving left shows the next story or chapter, moving right the previous.
  void TouchInputListener(const void* sender, const TouchEventArgs& e);
  void Swipe(TouchType type);
  static void SwipeLeft();
  static void SwipeRight();
  // Follows a story step: the focused story's saved chapter on the chapter card.
  static void UpdateChapterCard();
  // Frames the story step keeps swipes locked after a swipe of `swipeSpeed` (0 … multiplier).
  static int SwipeLockFrames(float swipeSpeed);
  static void TransitionSplashToMainMenu();
  static void TransitionMainMenuToChapterSelect();
  static void TransitionChapterSelectToMainMenu();
  static void TransitionChapterSelectToPlaymode();
  static void TransitionPlaymodeToChapterSelect();
  static void TransitionPlaymodeToStoryChoicePrompt();
  static void TransitionStoryChoicePromptToStoryChoice();
  static void TransitionStorychoiceToPlaymode();
  static void TransitionToOptionsMenu();
  static void TransitionFromOptionsMenu();
  static void TransitionFromChapterSelectToTimeline();
  static void TransitionFromTimelineToChapterSelect();
  static void StartStoryChoice(const std::vector<StoryChoiceAnswer>& answers, const std::string& question);
  static void UpdatePlayButtonAnimators();
  static void AllowRewind(bool state);
  static void BlurVolumeFade(bool fadeIn);
  static void ActivateChapterBar(int chapterID);
  static void DeactivateChapterBar(int chapterID);
  static void DeactivateAllChapterBars();

  // --- the quiz overlay (GUIManagerQuiz.cpp) ---
  // The quiz reuses the story choice's question and answer cards over a backdrop of the darker
  // story colour on the Quiz layer: the question and the card area get layers of their own
  // above the backdrop and move up, a counter sits at the top, a feedback line comes with a
  // round continue button. Quizzes that follow each other keep one backdrop (hold, release).
  // Lengths are reference units; H and W are the reference screen's height and width.
  static constexpr int QuizBackdropOrder = 400;
  static constexpr float QuizLiftFraction = 0.14f;
  static constexpr float QuizQuestionLiftFraction = 0.30f;
  static constexpr float QuizBackdropDim = 0.85f;
  static constexpr float QuizExitDelay = 0.45f;
  static constexpr float QuizContinueFadeIn = 0.15f;
  static constexpr float QuizContinueFadeOut = 0.10f;
  static constexpr float QuizContinueDiameterFraction = 0.085f;
  static constexpr float QuizCounterFontFraction = 0.022f;
  static constexpr float QuizCounterTopFraction = 0.075f;
  // A lifted element keeps this gap below the counter or the lifted element above it.
  static constexpr float QuizLiftGap = 24;
  static constexpr float QuizQuestionMinFontFraction = 0.6f;

  struct QuizRaise {
    platform::GameObject* target = nullptr;
    std::weak_ptr<void> alive;
    platform::Canvas* canvas = nullptr;
    bool canvasIsOurs = false;
    bool hadOverride = false;
    int order = 0;
  };
  platform::GameObject* quizBackdrop = nullptr;
  int quizPresentationGeneration = 0;
  GUIState quizPreviousState = GUIState::NoState;
  bool quizHidPlaymodeUI = false;
  bool quizOverlayHeld = false;
  std::vector<QuizRaise> quizRaises;
  Elements quizLiftedByFrame;
  std::vector<float> quizLiftedByFrameFraction;
  std::vector<platform::Vec2> quizLiftedByFrameLast;  // the position the lift wrote last
  Elements quizLiftedOnce;
  std::vector<platform::Vec2> quizLiftedHome;
  platform::GameObject* quizCounter = nullptr;
  platform::GameObject* quizContinueButton = nullptr;
  bool quizQuestionAutoSizeKnown = false;
  bool quizQuestionAutoSize = false;
  int quizQuestionAuthoredSize = 0;
  bool quizQuestionRichText = true;
  float quizQuestionFontSize = 0;

  static void StartQuizOverlay(const std::vector<StoryChoiceAnswer>& answers, const std::string& question,
                               platform::Color cardColor);
  static void ShowQuizQuestion(const std::vector<StoryChoiceAnswer>& answers, const std::string& question,
                               platform::Color cardColor);
  static void ShowQuizFeedback(const std::string& line, platform::Color cardColor);
  static void SetQuizCounter(const std::string& text);
  static void EndQuizOverlay();
  static void EndQuizOverlay(bool holdForNext);
  static bool IsQuizOverlayHeld();
  static void ReleaseQuizOverlay();
  // The presenter the quiz runtime shows its quizzes with (forwards to the operations above).
  static IQuizPresenter& QuizPresenter();

  void EnterQuizPresentation(platform::Color storyColor);
  void RaiseForQuiz(platform::GameObject* target, float liftFraction);
  void ScheduleQuizPresentationExit();
  void ExitQuizPresentation();
  Elements QuizHiddenWhilePlaying() const;
  void CreateQuizContinueButton(platform::Color cardColor);
  void OnQuizContinuePressed();
  void DestroyQuizContinueButton();
  static platform::Routine FadeCanvasGroup(platform::FadeGroup* group, float target, float seconds,
                                           std::function<void()> done);
  void RestoreQuizQuestionSizing();
  void ShowQuizCard(const std::vector<StoryChoiceAnswer>& answers, const std::string& text, platform::Color cardColor,
                    bool feedback);
  void CreateStoryChoiceCardList(const std::vector<StoryChoiceAnswer>& answers, platform::Color cardColor);

  // Tutorials shown once: the stored flag "tutorialSeen;" + identifier name.
  static std::string TutorialSeenKey(std::string_view identifierName);
  static void ShowTutorialOnce(std::string_view identifierName);
  static void ResetTutorials();

  // --- instance forms ---
  void _InitializeStoryCardButtons();
  void _TransitionSplashToMainMenu();
  void _TransitionMainMenuToChapterSelect();
  void _TransitionChapterSelectToMainMenu();
  void _TransitionChapterSelectToPlaymode();
  void _TransitionPlaymodeToChapterSelect();
  void _TransitionPlaymodeToStoryChoicePrompt();
  void _TransitionStoryChoicePromptToStoryChoice();
  void _TransitionStorychoiceToPlaymode();
  void _TransitionToOptionsMenu();
  void _TransitionFromOptionsMenu();
  void _TransitionFromChapterSelectToTimeline();
  void _TransitionFromTimelineToChapterSelect();
  void _StartStoryChoice(const std::vector<StoryChoiceAnswer>& answers, const std::string& question);
  void _UpdatePlayButtonAnimators();
  void _AllowRewind(bool state);
  void SetupChapterGUI(const ChapterData& chapter);

 protected:
  void Awake() override;

 private:
  StoryCard* Card() const;
  platform::GameObject* CardButton() const;
  Elements CardObjects() const;
  platform::GameObject* Bar(int index) const;
  static platform::GameObject* At(const Elements& list, std::size_t index);
  Elements Pick(const Elements& list, std::initializer_list<std::size_t> positions) const;
  void TransitionPlaymodeToStoryChoice();
  void CreateStoryChoiceCardList();
  void DestroyChoiceCardButtons();
  void TintStoryColor();
  void StartStoryTheme();
  void StartChapterTheme();
  void PlayStoryClick();
  int ClampedSavedChapter(int storyID);
  // After a chapter step: the loaded assets nothing uses any more (the last model) are freed.
  void ReleaseUnreferencedAssets();
  platform::Routine ChangeStory(bool next);
  platform::Routine ChangeChapter(bool back);
  platform::Routine AllowSwipe();
  platform::Routine LerpStoryDotColors(platform::GameObject* dot, platform::Color start, platform::Color end,
                                       float duration);
  void FadeDot(int index, bool focus);
  void StartThemeGuarded(bool story);
  platform::Routine TimelineExit();
  platform::Routine ThemeAfter(float seconds);
  platform::Routine ChapterBarsNextFrame();
  std::vector<std::weak_ptr<void>> Tokens(const Elements& elements) const;
  void ClosingQuizSteps();
  void DestroyQuizCards();
  void FitQuizQuestion(platform::GameObject& element, platform::Text& text);
  platform::Routine QuizLiftEachFrame(int generation);
  platform::Routine QuizExitAfter(int generation);
};

// Builds the authored screens from `path` into the world's scene and binds them to the
// manager (when there is one); the library stays with the world. False, with the reason
// logged, when the file cannot be used.
bool BuildScreens(platform::World& world, const std::string& path);

}  // namespace qor
