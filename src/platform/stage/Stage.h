#pragma once
// The small 3-D stage: scene objects with a 3-D placement, the models they show, and a
// camera that draws them into an RGBA bitmap (a texture the view shows by name).
//
// `Transform3D` places an object relative to its parent's `Transform3D` (objects without
// one count as the origin); `ModelRenderer` shows a shared mesh at its object's place;
// `StageCamera` looks along its own -z axis (y up, x right) with a vertical field of view.
// `StageRenderer` draws every active model under a root object with a depth buffer (nearer
// faces hide farther ones, whatever the drawing order), each face flat-lit by one
// directional light plus an ambient part, over the camera's background colour. Faces are
// lit from whichever side faces the camera, so a model's winding order does not matter.
// Triangles reaching behind the camera's near plane are clipped there.
#include <memory>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/stage/Mesh.h"
#include "platform/ui/Image.h"

namespace qor::platform {

struct Bitmap;

class Transform3D : public Component {
 public:
  Vec3 localPosition;
  Mat3 localRotation;

  // Where the object is in the world, composed through the parents' placements.
  void WorldPlacement(Vec3& position, Mat3& rotation) const;
  Vec3 WorldPosition() const;
  // Turns the object about `axis` (world, unit length; only the y axis is supported now)
  // through `point` by `degrees`: its position swings round the point and it turns with it.
  void RotateAroundY(Vec3 point, float degrees);
};

class ModelRenderer : public Component {
 public:
  std::shared_ptr<const Mesh> mesh;
};

class StageCamera : public Component {
 public:
  float fieldOfView = 60;        // vertical, degrees
  float nearPlane = 0.05f;       // world units in front of the camera
  Color background{0, 0, 0, 0};  // what the bitmap shows where no model is
};

struct StageLight {
  Vec3 direction = Normalized({-0.4f, -0.8f, -0.45f});  // the way the light travels
  float ambient = 0.35f;                                 // share of light a face gets in shadow
};

class StageRenderer {
 public:
  // Draws the models under `root` (itself included) as `camera` sees them into `target`
  // (its size stays), then marks `target` changed. Returns the triangles drawn.
  int Render(const GameObject& root, const StageCamera& camera, const StageLight& light, Bitmap& target);

 private:
  struct Clip {
    Vec3 view;   // camera space
    Vec3 world;  // for the lighting normal
  };
  void DrawMesh(const Mesh& mesh, Vec3 position, const Mat3& rotation, Bitmap& target);
  void Fill(const Vec3 (&screen)[3], std::uint32_t packed, Bitmap& target);

  std::vector<float> depth_;  // 1 / distance per pixel; 0 where nothing was drawn
  std::vector<Vec3> view_;    // per-mesh scratch: positions in camera space
  std::vector<Vec3> world_;   // and in the world
  Vec3 camPos_;
  Mat3 camToView_;
  float focal_ = 1, aspect_ = 1, near_ = 0.05f;
  StageLight light_;
  int drawn_ = 0;
};

}  // namespace qor::platform
