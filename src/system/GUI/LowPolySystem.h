#pragma once
// The model stage of chapter select: the focused chapter's low-poly model, turning on a
// turntable, drawn by one small camera into the story card's texture.
//
// `LowPolySystem` sits on the stage object (the turntable's centre); placing a chapter's
// model destroys the one before, loads the new one by its asset path, moves the camera to
// the chapter's height and field of view and puts the model at the stage's origin. Each
// frame on the menu screens it draws the stage into the texture named by the story
// (`StoryData::texture`) at the card's size. `TurntableAnimation` turns its object about
// the up axis through its target's position. `LowPolyAnimationEvents` sits on a card's
// model picture and receives the events of the card's arrival animation, which bring the
// focused story's chapter onto the chapter card.
#include <string>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/stage/Stage.h"

namespace qor {

struct LowPolyData;
struct StoryData;

class LowPolySystem : public platform::Component {
 public:
  // The camera that draws the models (its object has a StageCamera).
  platform::Transform3D* camera = nullptr;
  std::vector<platform::GameObject*> lowpolymodels;
  platform::StageLight light;
  // The texture drawn into, and its size in pixels (the card picture's size).
  std::string renderTexture;
  int textureWidth = 780, textureHeight = 560;

  static LowPolySystem* Instance();
  // Builds the stage in the scene: this system and a turntable on "LowPolySystem", and the
  // camera "LowPolyCamera" looking at it.
  static LowPolySystem& CreateInScene(platform::World& world);
  // Places the chapter's model; `storyData` names the texture the stage is drawn into.
  static void AddModelToScene(const LowPolyData& data, const StoryData& storyData);
  void _AddModelToScene(const LowPolyData& data, const StoryData& storyData);
  // A clear texture of the card's size under `name`, so a card shows nothing until its
  // first model is drawn.
  static void PrepareTexture(platform::World& world, const std::string& name);
  // Draws the stage into the render texture now; the triangles drawn.
  int RenderNow();

 protected:
  void Update() override;

 private:
  // The render texture exists with the stage's name and size.
  bool TargetFits() const;

  platform::StageRenderer renderer_;
  platform::Bitmap* target_ = nullptr;
  std::string targetName_;
  bool restaged_ = false;  // a model was placed or taken since the last drawing
};

class TurntableAnimation : public platform::Component {
 public:
  platform::Transform3D* target = nullptr;
  float speed = 30;  // degrees per second

 protected:
  void Update() override;
  void OnApplicationFocus(bool hasFocus) override { hasFocus_ = hasFocus; }

 private:
  bool hasFocus_ = true;
};

class LowPolyAnimationEvents : public platform::Component {
 public:
  enum class Event { None, SwipeFrom1to0, SwipeFrom3to0 };
  // The arrival state of the card's animation whose end carries the event.
  std::string arrivalState = "Front";

  // The card comes to the front: `event` is due when its arrival animation has played.
  void Expect(Event event);
  Event expected() const { return expected_; }
  void SwipeFrom1to0();
  void SwipeFrom3to0();

 protected:
  void Update() override;

 private:
  Event expected_ = Event::None;
  bool arrived_ = false;  // the animator has been seen in the arrival state
};

}  // namespace qor
