/*
 * Shows modal prompts one at a time and acts on their answers. Each world's state points to one
 * PromptController, which blurs the screen, hands a PromptData to the matching view and remembers
 * what is open. The view reports the answer through PromptSystem::PromptFeedback, which clears
 * that open state, runs the fixed handler or the caller's callback, and then shows the next
 * waiting prompt. Ask and Warn create the controller on demand, while the static DisplayPrompt
 * only logs a warning until Instantiate has run.
 */
#include "system/GUI/PromptSystem.h"

#include <exception>

#include "platform/assets/AssetStore.h"
#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/ViewLibrary.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/ClassSystem/QorSessionFlow.h"
#include "system/ClassSystem/QorUpload.h"
#include "system/EventSystem/EventController.h"
#include "system/EventSystem/EventSystem.h"
#include "system/GUI/GUIManager.h"
#include "system/Misc/SystemManager.h"
#include "system/SaveSystem/SaveGameManager.h"
#include "system/TrackingSystem/MotionCheck.h"

namespace qor {

namespace {

struct PromptSystemState {
  PromptController* controller = nullptr;
};

PromptSystemState& state() { return platform::World::Current().Static<PromptSystemState>(); }

// The authored screens carry the dialogs as "PromptChoice" and "PromptWarning" with their
// elements named after them ("PromptChoice_Title", ...); a view made elsewhere wins.
template <class View>
View* FindView(const std::string& rootName) {
  auto& world = platform::World::Current();
  // A view component already in the scene is used as it stands, without BindElements. This also
  // lets a later call find the component added below instead of adding a second one.
  if (auto* v = world.scene().FindObjectOfType<View>()) return v;
  platform::GameObject* root = platform::FindInScene(world, rootName);
  if (!root) return nullptr;
  auto& view = root->AddComponent<View>();
  view.BindElements(*root, rootName + "_");
  return &view;
}

}  // namespace

// --- controller ----------------------------------------------------------------------------

void PromptController::Setup() {
  // Either view may still be null after this; ViewFor looks again when a prompt needs it.
  choiceGUI = FindView<PromptChoiceObj>("PromptChoice");
  warningGUI = FindView<PromptWarningObj>("PromptWarning");
  // Emptied first, so a failed load leaves no entries from an earlier Setup.
  holder = PromptHolder{};
  auto* assets = world().services().Find<platform::AssetStore>();
  std::optional<PromptHolder> loaded;
  try {
    if (assets) loaded = assets->Load<PromptHolder>(holderPath);
  } catch (const std::exception&) {
    loaded.reset();
  }
  if (loaded) holder = std::move(*loaded);
  else world().log().Warning("No PromptHolder was loaded into memory, check resource folder or path");
}

void PromptController::OnDestroy() {
  // The pointer is cleared only if it still names this controller, so destroying an old one cannot
  // unregister its successor.
  if (auto* s = world().statics().Find<PromptSystemState>(); s && s->controller == this) s->controller = nullptr;
}

PromptData PromptController::GetPromptFromHolder(PromptIdentifier identifier) const {
  // With duplicate entries for one identifier, the first one wins.
  for (const PromptData& d : holder.prompts)
    if (d.id == identifier) return d;
  PromptData fallback;
  fallback.id = identifier;
  return fallback;
}

// Repeats the scene search for as long as the pointer is null, so screens built after Setup are
// still found. The result can be null, and callers test it before Show.
PromptView* PromptController::ViewFor(PromptType type) {
  if (type == PromptType::Choice) {
    if (!choiceGUI) choiceGUI = FindView<PromptChoiceObj>("PromptChoice");
    return choiceGUI;
  }
  if (!warningGUI) warningGUI = FindView<PromptWarningObj>("PromptWarning");
  return warningGUI;
}

// Needs a view that exists, since the result of ViewFor is dereferenced unchecked. The blur
// started here is ended by PromptFeedback.
void PromptController::Show(const PromptData& data) {
  GUIManager::BlurVolumeFade(true);
  ViewFor(data.type)->SetupPrompt(data);
}

void PromptController::DisplayPrompt(PromptIdentifier identifier) {
  if (identifier == PromptIdentifier::RUNTIME_CHOICE || identifier == PromptIdentifier::RUNTIME_WARNING) {
    world().log().Warning("[QOR] A runtime prompt has no fixed texts: " + std::string(PromptIdentifierName(identifier)));
    return;
  }
  if (AnyPromptOpen()) {
    // An identifier waits at most once, and one already on screen is not queued again. Under an
    // open runtime prompt shownFixed_ is empty, so the second test fails and the identifier joins
    // the queue.
    for (PromptIdentifier waiting : queued_)
      if (waiting == identifier) return;
    if (shownFixed_ == identifier) return;
    queued_.push_back(identifier);
    return;
  }
  const PromptData data = GetPromptFromHolder(identifier);
  // Tested before shownFixed_ is set: otherwise AnyPromptOpen would stay true with no dialog to
  // answer, and every later prompt would be queued or refused.
  if (!ViewFor(data.type)) {
    world().log().Warning("[QOR] No prompt GUI in the scene for: " + std::string(PromptIdentifierName(identifier)));
    return;
  }
  shownFixed_ = identifier;
  Show(data);
}

bool PromptController::DisplayRuntimePrompt(PromptType type, PromptIdentifier id, const std::string& title,
                                            const std::string& description, Callback onDone) {
  // Refusing before anything is stored keeps the open prompt's callback from being overwritten.
  if (AnyPromptOpen()) return false;
  if (!ViewFor(type)) {
    world().log().Warning("[QOR] No prompt GUI in the scene for: " + title);
    return false;
  }
  runtimeCallback = std::move(onDone);
  RuntimePromptOpen = true;
  Show(PromptData{type, id, title, description});
  return true;
}

bool PromptController::AnsweredThisFrame() const { return answeredFrame_ == world().clock().frameCount; }

void PromptController::PromptFeedback(const PromptData& data, bool confirmed) {
  // Stamped first, so AnsweredThisFrame is already true inside the handler or callback run below.
  answeredFrame_ = world().clock().frameCount;
  GUIManager::BlurVolumeFade(false);
  if (data.id == PromptIdentifier::RUNTIME_CHOICE || data.id == PromptIdentifier::RUNTIME_WARNING) {
    // The callback is moved out and the flag cleared before the call, so the callback may open
    // another runtime prompt itself. Its Ask then finds nothing open, stores its own callback and
    // returns true, and nothing here erases that afterwards.
    Callback callback = std::exchange(runtimeCallback, nullptr);
    RuntimePromptOpen = false;
    if (callback) {
      // A std::exception from the caller's code is logged and goes no further, so the queue below
      // still advances.
      try {
        callback(confirmed);
      } catch (const std::exception& e) {
        world().log().Error(std::string("[QOR] Prompt callback failed: ") + e.what());
      }
    }
  } else {
    // Cleared before the handler runs, so a prompt requested by the handler is shown at once
    // instead of being queued.
    shownFixed_.reset();
    RunFixedHandler(data.id, confirmed);
  }
  ShowNextQueued();
}

void PromptController::ShowNextQueued() {
  // A prompt opened by the handler or callback goes ahead of the queue. With two identifiers
  // waiting, one answer shows the first, and the second stays until that one is answered.
  if (AnyPromptOpen() || queued_.empty()) return;
  const PromptIdentifier next = queued_.front();
  queued_.pop_front();
  DisplayPrompt(next);
}

void PromptController::RunFixedHandler(PromptIdentifier id, bool confirmed) {
  switch (id) {
    case PromptIdentifier::BACK_FROM_PLAY:
      // The session flow hears of the abandoned play while the gameplay systems still exist; they
      // are deleted only after gameplay has stopped and the screen transition has been requested.
      if (confirmed) {
        QorSessionFlow::OnPlayAbandoned();
        EventSystem::StopGameplay();
        GUIManager::UpdatePlayButtonAnimators();
        GUIManager::TransitionPlaymodeToChapterSelect();
        SystemManager::DeleteGameplaySystems();
        AudioSystem::CleanUpAudioSources();
        QorUpload::OfferPending("back-from-play", 1.5);
      } else {
        // Staying in the chapter sets the playing state again and resumes the run instead of
        // starting a new one.
        GUIManager::SetChapterIsPlaying(true);
        EventSystem::ResumeGameplay(true);
      }
      return;
    case PromptIdentifier::RESET_TO_FACTORY:
      if (!confirmed) return;
      SaveGameManager::ResetAll();
      GUIManager::DeactivateAllChapterBars();
      return;
    case PromptIdentifier::PLAYMODE_TUTORIAL:
      // StartChapter is handed over rather than called, so the motion check decides when the
      // chapter starts.
      if (confirmed) MotionCheck::BeforeChapterStart(StartChapter, 0.7f);
      return;
    case PromptIdentifier::CHAPTER_RESET:
      ChapterReset(confirmed);
      return;
    case PromptIdentifier::CHAPTER_FINISHED:
      // CloseChapter runs here only when OnChapterFinished returns false; on true, closing is left
      // to the session flow, which was given the same function.
      if (confirmed && !QorSessionFlow::OnChapterFinished(CloseChapter)) CloseChapter();
      return;
    case PromptIdentifier::RESET_BEFORE_PLAYING:
      if (!confirmed) return;
      // The reset comes before the start, so the new run does not pick up the old position and
      // answers.
      ChapterReset(true);
      MotionCheck::BeforeChapterStart(StartChapter, 0.7f);
      return;
    case PromptIdentifier::P_DECLINED_MOTION_DATA_USE:
      if (!confirmed) return;
      world().log().Info("[QOR] Quitting: motion data declined");
      // Without a host-provided function the answer is only logged.
      if (quitApplication) quitApplication();
      return;
    // These tutorials need no action once answered. The runtime identifiers are listed for
    // completeness, as PromptFeedback sends them to the callback instead.
    case PromptIdentifier::START_TUTORIAL:
    case PromptIdentifier::CHAPTER_SELECT_TUTORIAL:
    case PromptIdentifier::TIMELINE_TUTORIAL:
    case PromptIdentifier::RUNTIME_CHOICE:
    case PromptIdentifier::RUNTIME_WARNING:
      return;
  }
}

void PromptController::StartChapter() {
  AudioSystem::PlayAudio(TrackType::GUI, AudioSystem::LoadActionAudio(AudioClipTypes::PlayPause), false,
                         AudioFade::None, false);
  GUIManager::SetChapterIsPlaying(true);
  GUIManager::UpdatePlayButtonAnimators();
  GUIManager::TransitionChapterSelectToPlaymode();
  EventSystem::StartGameplay();
}

void PromptController::ChapterReset(bool confirmed) {
  if (!confirmed) return;
  const int s = GUIManager::GetStoryIDInFocus();
  const int c = GUIManager::GetChapterIDInFocus();
  SaveGameManager::ResetByChapter(s, c);
  GUIManager::DeactivateChapterBar(c);
  // The run's position, last cue and answers of the chapter (its stored settings too).
  EventController::ResetChapter();
}

void PromptController::CloseChapter() {
  GUIManager::SetChapterIsPlaying(false);
  // The chapter is marked from the ids in focus before the transition to chapter select. The
  // teardown from StopGameplay onwards follows the same order as leaving a chapter midway.
  SaveGameManager::SetChapterAsFinished(GUIManager::GetStoryIDInFocus(), GUIManager::GetChapterIDInFocus());
  GUIManager::ActivateChapterBar(GUIManager::GetChapterIDInFocus());
  EventSystem::StopGameplay();
  GUIManager::UpdatePlayButtonAnimators();
  GUIManager::TransitionPlaymodeToChapterSelect();
  SystemManager::DeleteGameplaySystems();
  AudioSystem::CleanUpAudioSources();
  platform::World::Current().log().Info("Close Chapter");
}

// --- facade --------------------------------------------------------------------------------

void PromptSystem::Instantiate() {
  auto& s = state();
  if (s.controller) return;
  auto& world = platform::World::Current();
  platform::GameObject& root = world.scene().CreateObject("PromptSystem");
  PromptController& controller = root.CreateChild("PromptController").AddComponent<PromptController>();
  // Registered before Setup, so a call to Instance during Setup returns this controller instead of
  // building a second one.
  s.controller = &controller;
  controller.Setup();
  // The upload offer and its notice are runtime prompts of this service.
  QorUpload::SetPrompts({[](const std::string& title, const std::string& text, std::function<void(bool)> onAnswer) {
                           // Exists is tested first because Ask goes through Instance, which would
                           // otherwise create the service just to make an upload offer.
                           return Exists() && Ask(title, text, std::move(onAnswer));
                         },
                         [](const std::string& title, const std::string& text) {
                           if (Exists()) Warn(title, text);
                         },
                         [] { return Exists() && Instance().AnyPromptOpen(); }});
}

PromptController& PromptSystem::Instance() {
  Instantiate();
  return *state().controller;
}

bool PromptSystem::Exists() {
  // Uses lookups that may return null, so asking works without a world and creates no state.
  auto* world = platform::World::CurrentOrNull();
  if (!world) return false;
  auto* s = world->statics().Find<PromptSystemState>();
  return s && s->controller;
}

void PromptSystem::DisplayPrompt(PromptIdentifier identifier) {
  if (!Exists()) {
    platform::World::Current().log().Warning("[QOR] The prompt service is not set up; not shown: " +
                                             std::string(PromptIdentifierName(identifier)));
    return;
  }
  state().controller->DisplayPrompt(identifier);
}

void PromptSystem::PromptFeedback(const PromptData& data, bool confirmed) {
  if (Exists()) state().controller->PromptFeedback(data, confirmed);
}

bool PromptSystem::Ask(const std::string& title, const std::string& description, AskDone onDone) {
  return Instance().DisplayRuntimePrompt(PromptType::Choice, PromptIdentifier::RUNTIME_CHOICE, title, description,
                                         std::move(onDone));
}

bool PromptSystem::Warn(const std::string& title, const std::string& description, WarnDone onDone) {
  // A warning has only one answer, so the bool is dropped. The wrapper tests onDone because it is
  // empty by default, and calling an empty std::function throws.
  return Instance().DisplayRuntimePrompt(PromptType::Warning, PromptIdentifier::RUNTIME_WARNING, title, description,
                                         [onDone = std::move(onDone)](bool) {
                                           if (onDone) onDone();
                                         });
}

bool PromptSystem::RuntimePromptOpen() { return Exists() && state().controller->RuntimePromptOpen; }

}  // namespace qor
