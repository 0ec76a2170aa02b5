/*
 * Places objects in the world and rasterises their meshes in software. Render clears the bitmap
 * and depth buffer, stores the camera and light in members, then walks the object tree; DrawMesh
 * moves one mesh into camera space, lights, clips and projects its triangles, and Fill writes
 * their pixels. DrawMesh and Fill rely on the members Render has set, so they work only within a
 * Render call. The scratch lists and depth buffer are reused between calls, so one renderer cannot
 * serve two threads at once.
 */
#include "platform/stage/Stage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/scene/GameObject.h"
#include "platform/ui/Sprites.h"

namespace qor::platform {

namespace {

// The placement of `o` in the world, through the `Transform3D`s of it and its parents.
void Placement(const GameObject& o, Vec3& position, Mat3& rotation) {
  // Starts as the object's own origin, unturned; each step up the tree then applies one more
  // parent, so the order from child to root matters.
  position = {};
  rotation = {};
  for (const GameObject* p = &o; p; p = p->parent())
    if (auto* t = p->GetComponent<Transform3D>()) {
      // Parent after child: world = parent.rot * (local) + parent.pos.
      position = t->localPosition + t->localRotation * position;
      rotation = t->localRotation * rotation;
    }
}

// Adding 0.5 before the cut rounds to the nearest step: 0.5 gives 128. The clamp keeps overlit
// colours from wrapping round.
std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

std::uint32_t Pack(float r, float g, float b, float a) {
  const std::uint8_t px[4] = {Byte(r), Byte(g), Byte(b), Byte(a)};
  std::uint32_t v;
  // Copying bytes keeps r, g, b, a in memory order on any byte order, as long as the pixel is also
  // written by memcpy.
  std::memcpy(&v, px, 4);
  return v;
}

}  // namespace

void Transform3D::WorldPlacement(Vec3& position, Mat3& rotation) const { Placement(gameObject(), position, rotation); }

Vec3 Transform3D::WorldPosition() const {
  Vec3 p;
  Mat3 r;
  WorldPlacement(p, r);
  return p;
}

void Transform3D::RotateAroundY(Vec3 point, float degrees) {
  // The turn happens in the world; seen from the parent it is the same turn about the
  // parent's up axis as long as the parents only turn about y, which is all the stage does.
  Vec3 parentPos;
  Mat3 parentRot;
  // Without a parent these stay at zero and identity, so local and world placement are the same.
  if (GameObject* p = gameObject().parent()) Placement(*p, parentPos, parentRot);
  const Mat3 turn = Mat3::AboutY(degrees);
  const Vec3 world = parentPos + parentRot * localPosition;
  const Vec3 moved = point + turn * (world - point);
  // The transpose of a rotation is its inverse, so this takes the moved point back into the
  // parent's space. With no parent, turning (0,0,1) by 90 degrees about the origin gives (1,0,0).
  localPosition = parentRot.Transposed() * (moved - parentPos);
  localRotation = parentRot.Transposed() * turn * parentRot * localRotation;
}

int StageRenderer::Render(const GameObject& root, const StageCamera& camera, const StageLight& light, Bitmap& target) {
  const std::size_t pixels = static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height);
  target.rgba.resize(pixels * 4);
  // Depth is 1 / distance, so zero means infinitely far and anything in front of the camera beats
  // it.
  depth_.assign(pixels, 0.0f);
  const std::uint32_t bg = Pack(camera.background.r, camera.background.g, camera.background.b, camera.background.a);
  for (std::size_t i = 0; i < pixels; ++i) std::memcpy(&target.rgba[i * 4], &bg, 4);
  drawn_ = 0;
  Mat3 camRot;
  Placement(camera.gameObject(), camPos_, camRot);
  camToView_ = camRot.Transposed();
  // The clamp avoids the ends: the tangent of half the angle is zero at 0 degrees and has no
  // finite value at 180.
  const float fov = std::clamp(camera.fieldOfView, 1.0f, 179.0f) * 3.14159265358979f / 180;
  // Pixels per unit of sideways offset at distance 1: 90 degrees and a height of 200 give 100, so
  // a point 45 degrees up lands on the top edge.
  focal_ = 1 / std::tan(fov / 2) * static_cast<float>(target.height) / 2;
  near_ = std::max(1e-4f, camera.nearPlane);
  light_ = light;
  light_.direction = Normalized(light.direction);
  auto visit = [&](auto& self, const GameObject& o) -> void {
    // Returning here skips the children too; an object that merely has no model still passes the
    // walk on to them.
    if (!o.activeInHierarchy()) return;
    if (auto* r = o.GetComponent<ModelRenderer>(); r && r->enabled() && r->mesh) {
      Vec3 p;
      Mat3 rot;
      Placement(o, p, rot);
      DrawMesh(*r->mesh, p, rot, target);
    }
    for (const auto& c : o.children()) self(self, *c);
  };
  if (target.width > 0 && target.height > 0) visit(visit, root);
  ++target.version;
  return drawn_;
}

void StageRenderer::DrawMesh(const Mesh& mesh, Vec3 position, const Mat3& rotation, Bitmap& target) {
  view_.resize(mesh.positions.size());
  world_.resize(mesh.positions.size());
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    world_[i] = position + rotation * mesh.positions[i];
    view_[i] = camToView_ * (world_[i] - camPos_);
  }
  const float cx = static_cast<float>(target.width) / 2, cy = static_cast<float>(target.height) / 2;
  // The camera looks along -z, so -v.z is the distance in front. Screen y is subtracted because it
  // grows downwards. The third value, 1 / distance, varies linearly across the screen, which
  // distance itself does not, so Fill can blend it directly.
  auto project = [&](Vec3 v) { return Vec3{cx + v.x / -v.z * focal_, cy - v.y / -v.z * focal_, 1 / -v.z}; };
  for (const Triangle& t : mesh.triangles) {
    const Vec3 w0 = world_[t.v[0]], w1 = world_[t.v[1]], w2 = world_[t.v[2]];
    Vec3 n = Normalized(Cross(w1 - w0, w2 - w0));
    if (Dot(n, camPos_ - w0) < 0) n = n * -1;
    // The light's direction is the way it travels, hence the minus. With ambient 0.35, a face met
    // head-on gets 1, one at 60 degrees 0.675, and one turned away 0.35.
    const float lit = light_.ambient + (1 - light_.ambient) * std::max(0.0f, -Dot(n, light_.direction));
    const std::uint32_t packed = Pack(t.color.x * lit, t.color.y * lit, t.color.z * lit, 1);
    // Clip to the near plane (-z >= near): the corners in front, with the crossings.
    Vec3 poly[4];
    int count = 0;
    const Vec3 v[3] = {view_[t.v[0]], view_[t.v[1]], view_[t.v[2]]};
    for (int i = 0; i < 3; ++i) {
      const Vec3 a = v[i], b = v[(i + 1) % 3];
      const bool ina = -a.z >= near_, inb = -b.z >= near_;
      if (ina) poly[count++] = a;
      if (ina != inb) {
        // The two ends lie on different sides, so the divisor is not zero. From z = -1 to z = 1
        // with near 0.5, s is 0.25 and the crossing lies at z = -0.5.
        const float s = (-near_ - a.z) / (b.z - a.z);
        poly[count++] = a + (b - a) * s;
      }
    }
    // One corner in front leaves three points, two leave four, and none leaves nothing to draw.
    if (count < 3) continue;
    const Vec3 p0 = project(poly[0]);
    for (int i = 1; i + 1 < count; ++i) {
      const Vec3 tri[3] = {p0, project(poly[i]), project(poly[i + 1])};
      Fill(tri, packed, target);
    }
    ++drawn_;
  }
}

void StageRenderer::Fill(const Vec3 (&s)[3], std::uint32_t packed, Bitmap& target) {
  Vec3 a = s[0], b = s[1], c = s[2];
  float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (std::fabs(area) < 1e-6f) return;
  // Puts the corners in the order that makes all three edge values positive inside; `area` is
  // twice the triangle's area.
  if (area < 0) std::swap(b, c), area = -area;
  const int w = target.width, h = target.height;
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
  const int x1 = std::min(w - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
  const int y1 = std::min(h - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
  if (x0 > x1 || y0 > y1) return;
  // Edge functions, stepped across a row; each is >= 0 inside.
  auto edge = [](Vec3 p, Vec3 q, float x, float y) { return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x); };
  const float inv = 1 / area;
  const float dx0 = -(c.y - b.y), dx1 = -(a.y - c.y), dx2 = -(b.y - a.y);
  for (int y = y0; y <= y1; ++y) {
    const float py = static_cast<float>(y) + 0.5f, px = static_cast<float>(x0) + 0.5f;
    // Taken at the pixel's centre. Each value is the weight of the corner opposite its edge, and
    // the three add up to `area`: for (0,0), (4,0), (0,4) the first pixel has 12, 2 and 2, of 16.
    float e0 = edge(b, c, px, py), e1 = edge(c, a, px, py), e2 = edge(a, b, px, py);
    float* depth = &depth_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w)];
    std::uint8_t* row = &target.rgba[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4];
    for (int x = x0; x <= x1; ++x, e0 += dx0, e1 += dx1, e2 += dx2) {
      if (e0 < 0 || e1 < 0 || e2 < 0) continue;
      const float z = (e0 * a.z + e1 * b.z + e2 * c.z) * inv;
      // On equal depth the face drawn first stays.
      if (z <= depth[x]) continue;
      depth[x] = z;
      std::memcpy(row + static_cast<std::size_t>(x) * 4, &packed, 4);
    }
  }
}

}  // namespace qor::platform
