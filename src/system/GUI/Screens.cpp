/*
 * Builds the app's canvases from a screen file and attaches the controllers that make them work.
 * BuildScreens loads the file, stores it in the world, lets GUIManager bind to it, and then finds
 * elements by name and adds a component to each. Only a failed load or build makes it return
 * false; a missing element just leaves its feature unwired.
 */
#include <memory>
#include <string>
#include <type_traits>

#include "platform/audio/AudioClip.h"
#include "platform/core/World.h"
#include "platform/media/VideoPlayer.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Text.h"
#include "platform/ui/ViewLibrary.h"
#include "system/AudioSystem/AudioSystem.h"
#include "system/GUI/ClassTileBinding.h"
#include "system/GUI/ControlMasterAudio.h"
#include "system/GUI/GUIManager.h"
#include "system/GUI/LockScreen.h"
#include "system/GUI/OptionsMenuController.h"
#include "system/GUI/PromptButton.h"
#include "system/GUI/PlaymodeVolume.h"
#include "system/GUI/ResearchForm.h"
#include "system/GUI/UpdateGUITimeline.h"
#include "system/GUI/TapGatedButtons.h"
#include "system/GUI/TimelineMenuController.h"
#include "system/Misc/SplashMarkFade.h"
#include "system/QuizSystem/QuizRuntime.h"

namespace qor {

namespace {

// The screen file lives as long as the world.
struct ScreenLibrary {
  std::unique_ptr<platform::ViewLibrary> library;
};

// Every button plays the interface click when pressed; the play/pause button has its own
// sound, played by its handler.
void WireClickSounds(platform::World& world, GUIManager* gui) {
  // With no manager or an empty list this is null, which matches no object, so every button gets
  // the click.
  platform::GameObject* playPause = gui && !gui->playPauseGUIElements.empty() ? gui->playPauseGUIElements[0] : nullptr;
  world.scene().ForEachObject([&](platform::GameObject& o) {
    auto* b = o.GetComponent<platform::Button>();
    if (!b || &o == playPause) return;
    // The subscription is kept by the button itself. Only buttons present during this pass are
    // covered.
    b->subscriptions().Add(b->onClick.Subscribe([](const void*, const platform::ClickEventArgs&) {
      AudioSystem::PlayAudio(TrackType::GUI, AudioSystem::LoadActionAudio(AudioClipTypes::Click), false, AudioFade::None,
                             true);
    }));
  });
}

// The buttons that count a press only after a tap, on their authored elements.
void WireTapGatedButtons(platform::World& world) {
  // The tag carries a type into the lambda: std::type_identity<Rewind_Button>{} makes T
  // Rewind_Button. A component already on the element is kept, so it is not added twice.
  auto add = [&](const char* name, auto tag) {
    using T = typename decltype(tag)::type;
    if (auto* o = platform::FindInScene(world, name)) {
      if (!o->GetComponent<T>()) o->AddComponent<T>();
    } else {
      world.log().Warning(std::string("[GUI] The screens have no element ") + name + " for its button.");
    }
  };
  add("PlayPause_Button", std::type_identity<PlayPauseButton>{});
  add("Playmode_RewindButton", std::type_identity<Rewind_Button>{});
  add("Options_BackButton", std::type_identity<BackMenu_Button>{});
  add("ChapterSelect_ResetButton", std::type_identity<ChapterReset_Button>{});
  add("ChapterSelect_TimelineButton", std::type_identity<Timeline_Button>{});
  add("Confirmation_Button", std::type_identity<PromptButton>{});
}

// A volume control on its slider "<prefix>Slider", with the slider's "<prefix>Fill" and
// "<prefix>Knob"; none when the screens have no such slider.
template <class T>
T* WireVolume(platform::World& world, const std::string& prefix) {
  // The prefix "OptionsMenu_Volume" leads to "OptionsMenu_VolumeSlider", and the fill and knob are
  // searched for below that object. Any of the three pointers may stay null.
  auto* o = platform::FindInScene(world, prefix + "Slider");
  if (!o) return nullptr;
  auto& control = o->AddComponent<T>();
  control.slider = o->GetComponent<platform::Slider>();
  control.fill = platform::FindByName(*o, prefix + "Fill");
  control.knob = platform::FindByName(*o, prefix + "Knob");
  return &control;
}

// The splash plays as a short authored "video" with the logo fading over it.
void PrepareSplash(platform::GameObject* splash) {
  if (!splash) return;
  auto& video = splash->AddComponent<platform::VideoPlayer>();
  // Set before Play; no clip is assigned here, so 2.4 is the only length the player is given.
  video.length = 2.4;
  video.Play();
  if (auto* mark = platform::FindByName(*splash, "SplashMark")) mark->AddComponent<SplashMarkFade>();
}

}  // namespace

bool BuildScreens(platform::World& world, const std::string& path) {
  std::string error;
  auto library = platform::ViewLibrary::Load(path, error);
  // The second test runs only if the load succeeded, and error holds the reason from whichever
  // step failed. On failure the library is not kept and no controller is attached.
  if (!library || !library->BuildCanvases(world, error)) {
    world.log().Error("[GUI] The screens could not be built: " + error);
    return false;
  }
  auto& holder = world.Static<ScreenLibrary>();
  // Moved into the world's storage before anything binds to it, so references handed out below
  // outlive this function. The local pointer is null from here on.
  holder.library = std::move(library);
  GUIManager* gui = GUIManager::Instance();
  if (gui) gui->BindScreens(*holder.library);
  const auto& roles = holder.library->Section("templatesFor");
  // The role is optional, and PrepareSplash also accepts null if no object carries the name.
  if (roles.contains("splashScreen"))
    PrepareSplash(platform::FindInScene(world, roles["splashScreen"].get<std::string>()));
  WireTapGatedButtons(world);
  // Bind is called by hand right after the component is added, here and for the other controllers
  // that have one.
  if (auto* panel = platform::FindInScene(world, "OptionsMenu_Panel")) panel->AddComponent<OptionsMenuController>().Bind();
  WireVolume<ControlMasterAudio>(world, "OptionsMenu_Volume");
  // Only the playmode control has these two extra buttons; each stays unset if its element is
  // missing.
  if (auto* volume = WireVolume<PlaymodeVolume>(world, "Playmode_Volume")) {
    if (auto* o = platform::FindInScene(world, "Playmode_VolumeDownButton")) volume->volumeDown = o->GetComponent<platform::Button>();
    if (auto* o = platform::FindInScene(world, "Playmode_VolumeFullButton")) volume->fullVolume = o->GetComponent<platform::Button>();
  }
  if (auto* card = platform::FindInScene(world, "OptionsResearch_Card")) card->AddComponent<ResearchForm>().Bind();
  if (auto* tile = platform::FindInScene(world, ClassTileView::TileImageName)) tile->AddComponent<ClassTileBinding>().Bind();
  if (auto* layer = platform::FindInScene(world, "Playmode_LockLayer")) layer->AddComponent<LockScreen>().Bind();
  if (auto* bar = platform::FindInScene(world, "Playmode_TimeBar")) {
    // This component is wired through its fields, and each part is looked up in the whole scene
    // rather than below the bar.
    auto& timeline = bar->AddComponent<UpdateGUITimeline>();
    timeline.fill = platform::FindInScene(world, "Playmode_TimeFill");
    if (auto* o = platform::FindInScene(world, "Playmode_TimeText")) timeline.currentTime = o->GetComponent<platform::Text>();
    if (auto* o = platform::FindInScene(world, "Playmode_RemainingText")) timeline.remainingTime = o->GetComponent<platform::Text>();
  }
  // Runs after the wiring above, because it reaches only the buttons that exist at this moment.
  WireClickSounds(world, gui);
  // After the click sounds: a tap on the timeline's background presses nothing audible.
  if (auto* panel = platform::FindInScene(world, "Timeline_Panel"))
    panel->AddComponent<TimelineMenuController>().Bind(*holder.library);
  // With the screens there the quizzes show on their overlay.
  if (gui) QuizRuntime::SetPresenter(&GUIManager::QuizPresenter(), gui->AliveToken());
  // Reached even when single elements were missing, so true means the canvases exist, not that
  // every control was found.
  return true;
}

}  // namespace qor
