#pragma once
// A test world running the app's first scene with the authored screens, the content
// catalogue and the rendered sprites, started up to the main menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets/AssetStore.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Input.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Sprites.h"
#include "platform/ui/Text.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewLibrary.h"
#include "support/TestWorld.h"
#include "system/GUI/GUIManager.h"
#include "system/GUI/PromptSystem.h"
#include "system/Misc/FirstScene.h"
#include "system/Misc/StartupManager.h"

namespace qor::test {

struct ScreenWorld {
  TestWorld world;
  FirstScene scene;
  GUIManager* gui = nullptr;

  explicit ScreenWorld(bool startUp = true, platform::PlatformKind kind = platform::PlatformKind::Simulator)
      : world(kind) {
    world->services().Set<platform::AssetStore>(std::make_unique<platform::AssetStore>(
        std::vector<std::filesystem::path>{QOR_TEST_CONTENT, QOR_CONTENT_AUDIO}, &world->log()));
    scene = FirstScene::Build(*world, {}, std::string(QOR_TEST_CONTENT) + "/Screens/Screens.json");
    gui = scene.gui;
    if (startUp) StartUp();
  }
  void StartUp() {
    ASSERT_TRUE(world->RunUntil([this] { return scene.startup->sequenceDone(); }, 10));
  }
  // The identifier of the prompt on screen, if any.
  std::optional<PromptIdentifier> ShownPrompt() {
    if (!PromptSystem::Exists()) return std::nullopt;
    auto& c = PromptSystem::Instance();
    if (c.warningGUI && c.warningGUI->Showing()) return c.warningGUI->currentData.id;
    if (c.choiceGUI && c.choiceGUI->Showing()) return c.choiceGUI->currentData.id;
    return std::nullopt;
  }
  // Confirms every prompt that is open or opens while confirming, one frame each; the
  // identifiers in the order shown.
  std::vector<PromptIdentifier> ConfirmPrompts(int limit = 10) {
    std::vector<PromptIdentifier> shown;
    if (!PromptSystem::Exists()) return shown;
    auto& c = PromptSystem::Instance();
    while (c.AnyPromptOpen() && static_cast<int>(shown.size()) < limit) {
      PromptView* v = c.warningGUI && c.warningGUI->Showing() ? static_cast<PromptView*>(c.warningGUI) : c.choiceGUI;
      if (!v || !v->Showing()) break;
      shown.push_back(v->currentData.id);
      v->Confirmed();
      world->RunFrames(1);
    }
    return shown;
  }
  // The centre of `o` on the window.
  platform::Vec2 Centre(platform::GameObject& o) { return world->Static<platform::View>().WindowRect(o).Center(); }
  // A finger taps the middle of `o`; one frame runs.
  void Tap(platform::GameObject& o) {
    auto& input = platform::CurrentInput();
    const auto p = Centre(o);
    input.TouchDown(p);
    input.TouchUp(p);
    world->RunFrames(1);
  }
  // A finger comes from 300 px to the left and lifts over the middle of `o`; a frame a step.
  void SwipeOnto(platform::GameObject& o) {
    auto& input = platform::CurrentInput();
    const auto p = Centre(o);
    input.TouchDown({p.x - 300, p.y});
    world->RunFrames(1);
    input.TouchMove({p.x - 100, p.y});
    world->RunFrames(1);
    input.TouchUp(p);
    world->RunFrames(1);
  }
  // Lets the delayed steps and the animations of a transition run out.
  void Settle(double seconds = 1.5) { world->RunSeconds(seconds); }

  platform::GameObject& Get(const std::string& name) {
    auto* o = platform::FindInScene(*world, name);
    EXPECT_TRUE(o) << name;
    return *o;
  }
  // The component of the named element; null (and a failure) when there is no such element.
  template <class T>
  T* Comp(const std::string& name) {
    auto* o = platform::FindInScene(*world, name);
    EXPECT_TRUE(o) << "no element " << name;
    return o ? o->GetComponent<T>() : nullptr;
  }
  bool Interactable(const std::string& name) {
    auto* b = Comp<platform::Button>(name);
    auto* img = Comp<platform::Image>(name);
    return b && b->interactable && img && img->raycastTarget;
  }
  bool Drawn(const std::string& name) {
    auto* img = Comp<platform::Image>(name);
    auto* txt = Comp<platform::Text>(name);
    return (img && img->enabled()) || (txt && txt->enabled());
  }
  std::string State(const std::string& name) {
    auto* a = Comp<platform::Animator>(name);
    return a ? a->CurrentStateName() : "";
  }
};

}  // namespace qor::test
