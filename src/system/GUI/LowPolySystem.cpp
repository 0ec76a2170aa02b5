#include "system/GUI/LowPolySystem.h"

#include "platform/assets/AssetStore.h"
#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SingleInstance.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Sprites.h"
#include "system/ContentCreation/LowPolyData.h"
#include "system/ContentCreation/StoryData.h"
#include "system/GUI/GUIManager.h"

namespace qor {

using platform::GameObject;

LowPolySystem* LowPolySystem::Instance() { return platform::SingleInstance<LowPolySystem>::Get(); }

LowPolySystem& LowPolySystem::CreateInScene(platform::World& world) {
  auto& stage = world.scene().CreateObject("LowPolySystem");
  auto& centre = stage.AddComponent<platform::Transform3D>();
  auto& system = stage.AddComponent<LowPolySystem>();
  auto& turntable = stage.AddComponent<TurntableAnimation>();
  turntable.target = &centre;
  turntable.speed = 24;
  // The camera stands in front of the turntable, a little above it, looking slightly down.
  auto& camObj = world.scene().CreateObject("LowPolyCamera");
  auto& camXf = camObj.AddComponent<platform::Transform3D>();
  camXf.localPosition = {0, 0, 9};
  camXf.localRotation = platform::Mat3::AboutX(-12);
  camObj.AddComponent<platform::StageCamera>();
  system.camera = &camXf;
  return system;
}

void LowPolySystem::AddModelToScene(const LowPolyData& data, const StoryData& storyData) {
  if (auto* s = Instance()) s->_AddModelToScene(data, storyData);
}

void LowPolySystem::_AddModelToScene(const LowPolyData& data, const StoryData& storyData) {
  restaged_ = true;  // what the card shows changes even when nothing has looked at it yet
  for (GameObject* old : lowpolymodels) {
    // Gone from the picture and its model let go of now; the object goes at the end of the frame.
    old->SetActive(false);
    if (auto* r = old->GetComponent<platform::ModelRenderer>()) r->mesh.reset();
    world().scene().Destroy(old);
  }
  lowpolymodels.clear();
  renderTexture = storyData.texture;
  auto* assets = world().services().Find<platform::AssetStore>();
  auto mesh = assets ? assets->LoadModel(data.modelPath) : nullptr;
  if (!mesh) world().log().Warning("[LowPoly] No model at " + data.modelPath);
  if (camera) {
    camera->localPosition.y = data.yPosition;
    if (auto* cam = camera->gameObject().GetComponent<platform::StageCamera>()) {
      cam->fieldOfView = data.CameraFOV;
      cam->background = {0, 0, 0, 0};
    }
  }
  if (!mesh) return;
  auto& model = gameObject().CreateChild(data.modelPath);
  model.AddComponent<platform::Transform3D>();
  model.AddComponent<platform::ModelRenderer>().mesh = std::move(mesh);
  lowpolymodels.push_back(&model);
}

void LowPolySystem::PrepareTexture(platform::World& world, const std::string& name) {
  const LowPolySystem* s = Instance();
  world.Static<platform::SpriteStore>().Put(name, s ? s->textureWidth : 780, s ? s->textureHeight : 560);
}

int LowPolySystem::RenderNow() {
  auto* cam = camera ? camera->gameObject().GetComponent<platform::StageCamera>() : nullptr;
  if (!cam || renderTexture.empty()) return 0;
  // The store keeps each bitmap in one place for its lifetime, so the target is kept too.
  if (!TargetFits()) {
    target_ = &world().Static<platform::SpriteStore>().Put(renderTexture, textureWidth, textureHeight);
    targetName_ = renderTexture;
  }
  target_->wanted = false;
  restaged_ = false;
  return renderer_.Render(gameObject(), *cam, light, *target_);
}

bool LowPolySystem::TargetFits() const {
  return target_ && targetName_ == renderTexture && target_->width == textureWidth && target_->height == textureHeight;
}

void LowPolySystem::Update() {
  // The cards show the stage on the menu screens only; elsewhere it is not drawn.
  auto* gui = GUIManager::Instance();
  const GUIState s = gui ? gui->currentGUIState : GUIState::NoState;
  // Drawn again only once a renderer has looked the picture up since the last drawing, so a
  // world with no screen to show it on (tests, the simulator) draws it once, not every frame.
  if ((s == GUIState::MainMenu || s == GUIState::ChapterSelect) && (!TargetFits() || target_->wanted || restaged_)) RenderNow();
}

void TurntableAnimation::Update() {
  if (!hasFocus_ || !target) return;
  if (auto* own = gameObject().GetComponent<platform::Transform3D>())
    own->RotateAroundY(target->WorldPosition(), speed * world().clock().deltaTime);
}

void LowPolyAnimationEvents::Expect(Event event) {
  expected_ = event;
  arrived_ = false;
}

void LowPolyAnimationEvents::SwipeFrom1to0() { GUIManager::UpdateChapterCard(); }
void LowPolyAnimationEvents::SwipeFrom3to0() { GUIManager::UpdateChapterCard(); }

void LowPolyAnimationEvents::Update() {
  if (expected_ == Event::None) return;
  // The event sits at the end of the arrival clip; a picture without an animation (or whose
  // animation never arrives) gets it at once.
  auto* a = gameObject().GetComponent<platform::Animator>();
  bool due = !a || !a->controller;
  if (!due) {
    due = true;
    for (const auto& state : a->controller->states)
      if (state.name == arrivalState) due = false;
  }
  if (!due && a->CurrentStateName() == arrivalState) {
    arrived_ = true;
    due = a->stateTime() >= a->CurrentStateLength();
  } else if (!due) {
    due = arrived_;  // it has moved on from the arrival state: the event has passed
  }
  if (!due) return;
  const Event e = expected_;
  expected_ = Event::None;
  e == Event::SwipeFrom1to0 ? SwipeFrom1to0() : SwipeFrom3to0();
}

}  // namespace qor
