// The 3-D stage: the OBJ reader's colours and errors, and what the camera draws where.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/scene/GameObject.h"
#include "platform/stage/Stage.h"
#include "platform/ui/Sprites.h"
#include "support/TestWorld.h"

namespace qor::test {
namespace {

using namespace platform;

// Tests reading OBJ text into a mesh, and drawing meshes through a camera into a small bitmap.
// Reader tests pass text on under the name m.obj, with a folder for its material files, and check
// the mesh or the error message. Renderer tests use a Stage holding a scene, a camera at z 5
// looking down -z, a light and a 64 by 48 target: they add models, call Draw and then read pixels.
// Draw has to come before a pixel is read, since the fixture itself gives the pixel buffer no
// size.
bool Parse(const std::string& text, Mesh& mesh, std::string& error, const std::string& folder = ".") {
  return ParseObj(text, folder, "m.obj", mesh, error);
}

// Triangles keep the order of the faces. The first face precedes any usemtl and averages its red,
// blue and green corners to 1/3 per channel; later faces take the material colour, even where
// corners have their own. The quad fans from its first corner. Stored indices start at 0, and
// negative references count back from the vertices read so far: with seven, -4, -3 and -1 become
// 3, 4 and 6.
TEST(ObjReaderTest, FacesTakeTheirMaterialOrVertexColoursAndPolygonsFanIntoTriangles) {
  const auto dir = MakeTempFolder("obj");
  std::ofstream(dir / "hull.mtl") << "newmtl Wood\nKd 0.5 0.25 0.1\nNs 10\nnewmtl Sail\nKd 1 1 0.9\n";
  const std::string obj =
      "# a quad of wood, a sail triangle, one coloured by its corners\n"
      "mtllib hull.mtl\no Hull\n"
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
      "v 0 0 1 1 0 0\nv 1 0 1 0 0 1\nv 1 1 1 0 1 0\n"
      "vt 0 0\nvn 0 0 1\n"
      "f 5 6 7\n"
      "usemtl Wood\nf 1/1/1 2/1/1 3/1/1 4/1/1\n"
      "usemtl Sail\nf -4//1 -3//1 -1//1\n";
  Mesh m;
  std::string error;
  ASSERT_TRUE(Parse(obj, m, error, dir.string())) << error;
  ASSERT_EQ(m.triangles.size(), 4u);
  const Vec3 third{1.0f / 3, 1.0f / 3, 1.0f / 3};
  EXPECT_NEAR(m.triangles[0].color.x, third.x, 1e-6);
  EXPECT_NEAR(m.triangles[0].color.z, third.z, 1e-6);
  EXPECT_EQ(m.triangles[1].color, (Vec3{0.5f, 0.25f, 0.1f}));
  EXPECT_EQ(m.triangles[1].v, (std::array<std::uint32_t, 3>{0, 1, 2}));
  EXPECT_EQ(m.triangles[2].v, (std::array<std::uint32_t, 3>{0, 2, 3}));
  EXPECT_EQ(m.triangles[3].color, (Vec3{1, 1, 0.9f}));
  EXPECT_EQ(m.triangles[3].v, (std::array<std::uint32_t, 3>{3, 4, 6}));
  EXPECT_EQ(m.boundsMin, (Vec3{0, 0, 0}));
  EXPECT_EQ(m.boundsMax, (Vec3{1, 1, 1}));
  std::filesystem::remove_all(dir);
}

TEST(ObjReaderTest, BadFilesAreRefusedWithTheFileLineAndReason) {
  const auto dir = MakeTempFolder("obj");
  std::ofstream(dir / "bad.mtl") << "newmtl A\nKd 2 0 0\n";
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"v 0 0\nf 1 1 1\n", "m.obj:1: a vertex needs three numbers (and optionally an r g b colour)"},
      {"v 0 0 x\n", "m.obj:1: a vertex needs three numbers (and optionally an r g b colour)"},
      {"v 0 0 0 1 0 q\n", "m.obj:1: a vertex colour needs three numbers"},
      {"v 0 0 0\nv 1 0 0\nf 1 2\n", "m.obj:3: a face needs at least three corners"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\n\n# gap\nf 1 2 4\n", "m.obj:6: vertex 4 does not exist (3 so far)"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 -4\n", "m.obj:4: vertex -4 does not exist (3 so far)"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 0\n", "m.obj:4: bad vertex reference '0'"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3a\n", "m.obj:4: bad vertex reference '3a'"},
      {"usemtl Nothing\n", "m.obj:1: unknown material 'Nothing'"},
      {"mtllib missing.mtl\n", ""},  // names the folder: checked below
      {"mtllib bad.mtl\n", ""},
      {"curv 0 1 2\n", "m.obj:1: unknown statement 'curv'"},
      {"v 0 0 0\nv 1 0 0\n", "m.obj: no faces"},
      {"", "m.obj: no faces"},
  };
  for (const Case& c : cases) {
    Mesh m;
    std::string error;
    EXPECT_FALSE(Parse(c.text, m, error, dir.string())) << c.text;
    // A refused text must leave no half-read mesh, even when valid vertices came before the fault.
    EXPECT_TRUE(m.positions.empty() && m.triangles.empty()) << c.text;
    if (*c.error) EXPECT_EQ(error, c.error) << c.text;
    else EXPECT_FALSE(error.empty()) << c.text;
  }
  Mesh m;
  std::string error;
  EXPECT_FALSE(Parse("mtllib missing.mtl\n", m, error, dir.string()));
  EXPECT_EQ(error, "m.obj:1: cannot read material file " + (dir / "missing.mtl").string());
  EXPECT_FALSE(Parse("mtllib bad.mtl\n", m, error, dir.string()));
  // A fault in a material file names that file and its own line, not the mtllib line that asked
  // for it.
  EXPECT_EQ(error, (dir / "bad.mtl").string() + ":2: Kd colour outside 0..1");
  EXPECT_FALSE(ReadObjFile((dir / "none.obj").string(), m, error));
  EXPECT_EQ(error, (dir / "none.obj").string() + ": cannot read the file");
  std::filesystem::remove_all(dir);
}

// A square of side 2 facing +z at depth z, in one colour.
std::shared_ptr<Mesh> Square(float z, Vec3 color, float half = 1) {
  auto m = std::make_shared<Mesh>();
  m->positions = {{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}};
  m->triangles = {{{0, 1, 2}, color}, {{0, 2, 3}, color}};
  return m;
}

// Members are initialised in the order they are declared: root and camObj need world, and camera
// and camXf need camObj, so reordering them breaks the fixture. The camera object stands outside
// root, the subtree that Draw hands to the renderer.
struct Stage {
  TestWorld world;
  GameObject& root = world->scene().CreateObject("Stage");
  GameObject& camObj = world->scene().CreateObject("Camera");
  StageCamera& camera = camObj.AddComponent<StageCamera>();
  Transform3D& camXf = camObj.AddComponent<Transform3D>();
  Bitmap target;
  StageRenderer renderer;
  StageLight light;

  Stage() {
    target.width = 64, target.height = 48;
    camXf.localPosition = {0, 0, 5};  // looking down -z at the origin
    light.ambient = 0.2f;
    light.direction = {0, 0, -1};  // from behind the camera, straight at the models
  }
  GameObject& Add(std::shared_ptr<Mesh> mesh, Vec3 at = {}) {
    auto& o = root.CreateChild("Model");
    o.AddComponent<Transform3D>().localPosition = at;
    o.AddComponent<ModelRenderer>().mesh = std::move(mesh);
    return o;
  }
  // Returns the number of mesh triangles drawn: 4 for two squares, 1 for a triangle cut by the
  // near plane, 0 when the model is inactive.
  int Draw() { return renderer.Render(root, camera, light, target); }
  std::array<int, 4> At(int x, int y) const {
    const auto* p = &target.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(target.width) + static_cast<std::size_t>(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

TEST(StageRendererTest, TheNearerFaceHidesTheFartherWhicheverIsDrawnFirst) {
  for (bool nearFirst : {false, true}) {
    Stage s;
    // Seen from z 5, the near square reaches 0.5 / 4 = 0.125 of its depth to each side and the far
    // one 2 / 6 = 0.33. Nine columns from the middle falls between the two.
    auto nearSq = Square(1, {1, 0, 0}, 0.5f), farSq = Square(-1, {0, 0, 1}, 2);
    if (nearFirst) s.Add(nearSq), s.Add(farSq);
    else s.Add(farSq), s.Add(nearSq);
    const std::uint32_t before = s.target.version;
    EXPECT_EQ(s.Draw(), 4);
    EXPECT_NE(s.target.version, before);
    EXPECT_EQ(s.At(32, 24), (std::array<int, 4>{255, 0, 0, 255})) << nearFirst;  // the near red square
    // Beside the small near square the far blue one shows; beyond both the clear background.
    EXPECT_EQ(s.At(32 - 9, 24), (std::array<int, 4>{0, 0, 255, 255})) << nearFirst;
    EXPECT_EQ(s.At(1, 1), (std::array<int, 4>{0, 0, 0, 0})) << nearFirst;
  }
}

// Brightness is ambient + (1 - ambient) * cosine, with the cosine held at 0 when the face is lit
// from behind: 0.2 * 255 = 51, and 0.6 * 255 = 153 at 60 degrees. direction is the way the light
// travels. A turn of 30 swings the face towards +x, so light from that side meets it at 15 degrees
// and light from the other at 75.
TEST(StageRendererTest, AFaceIsBrightestFacingTheLightAndGetsOnlyTheAmbientPartWhenTurnedAway) {
  auto brightness = [](Vec3 lightDir, float turn) {
    Stage s;
    s.light.direction = lightDir;
    auto& o = s.Add(Square(0, {1, 1, 1}));
    o.GetComponent<Transform3D>()->localRotation = Mat3::AboutY(turn);
    s.Draw();
    return s.At(32, 24)[0];
  };
  EXPECT_EQ(brightness({0, 0, -1}, 0), 255);  // the light hits the face straight on
  EXPECT_EQ(brightness({0, 0, 1}, 0), 51);    // lit from behind: ambient 0.2 only
  const int slanted = brightness({0, 0, -1}, 60);  // cos 60 = 0.5: 0.2 + 0.8 * 0.5
  EXPECT_NEAR(slanted, 153, 1);
  // From the side the face turned toward the light is the brighter one.
  EXPECT_GT(brightness({-1, 0, -1}, 30), brightness({1, 0, -1}, 30));
  EXPECT_LT(brightness({0, -1, 0}, 0), 60);  // grazing light from above: barely any direct part
}

TEST(StageRendererTest, AModelOutsideTheViewLeavesTheBackgroundAndOneBehindTheCameraIsClipped) {
  Stage s;
  s.camera.background = {0.2f, 0.4f, 0.6f, 1};
  s.Add(Square(0, {1, 0, 0}), {20, 0, 0});  // far off to the right, outside a 60 degree view
  s.Add(Square(0, {0, 1, 0}), {0, 0, 9});   // behind the camera (at z 5, looking down -z)
  s.Draw();
  for (int y = 0; y < s.target.height; y += 4)
    for (int x = 0; x < s.target.width; x += 4) ASSERT_EQ(s.At(x, y), (std::array<int, 4>{51, 102, 153, 255}));
  // A wall through the camera's plane is cut at the near plane: what is in front still shows.
  Stage wall;
  // The triangle lies in the plane x = -0.2 and runs from z 10, behind the camera, to z -10. At
  // mid height it covers z 0 to -10 and shows as a thin strip just left of the middle. The light
  // runs along its surface and leaves only the ambient part, so the count takes any green above 0.
  auto m = std::make_shared<Mesh>();
  m->positions = {{-0.2f, -5, 10}, {-0.2f, -5, -10}, {-0.2f, 5, -10}};
  m->triangles = {{{0, 1, 2}, {0, 1, 0}}};
  wall.Add(m);
  EXPECT_EQ(wall.Draw(), 1);
  int green = 0;
  for (int x = 0; x < wall.target.width; ++x) green += wall.At(x, 24)[1] > 0;
  EXPECT_GT(green, 0);
  EXPECT_LT(green, wall.target.width);
}

// Width on screen goes with 1 / tan(fov / 2): tan 10 is 0.176 and tan 30 is 0.577, so the narrow
// view draws the square about 3.3 times as wide. Pixels are counted by alpha, which the default
// background leaves at 0.
TEST(StageRendererTest, AWiderFieldOfViewDrawsTheSameModelSmallerAndTurningSwingsItRoundThePoint) {
  auto width = [](float fov) {
    Stage s;
    s.camera.fieldOfView = fov;
    s.Add(Square(0, {1, 1, 1}, 0.5f));
    s.Draw();
    int n = 0;
    for (int x = 0; x < s.target.width; ++x) n += s.At(x, 24)[3] > 0;
    return n;
  };
  EXPECT_GT(width(20), 2 * width(60));
  Stage s;
  auto& o = s.Add(Square(0, {1, 1, 1}, 0.1f), {1, 0, 0});
  auto* t = o.GetComponent<Transform3D>();
  t->RotateAroundY({0, 0, 0}, 90);  // +x swings to -z
  EXPECT_NEAR(t->localPosition.x, 0, 1e-5);
  EXPECT_NEAR(t->localPosition.z, -1, 1e-5);
  // The turn also goes into the object's own rotation, not just its position: entry [0][2] is sin
  // 90 = 1.
  EXPECT_NEAR(t->localRotation.m[0][2], 1, 1e-5);
}

TEST(StageRendererTest, InactiveObjectsAndTheirChildrenAreNotDrawn) {
  Stage s;
  auto& parent = s.Add(Square(-1, {0, 0, 1}));
  auto& child = parent.CreateChild("Child");
  child.AddComponent<ModelRenderer>().mesh = Square(1, {1, 0, 0}, 0.2f);
  EXPECT_EQ(s.Draw(), 4);
  EXPECT_EQ(s.At(32, 24)[0], 255);  // the child, placed with its parent
  parent.SetActive(false);
  EXPECT_EQ(s.Draw(), 0);
  // With nothing to draw the target is still cleared, so the last picture does not remain.
  EXPECT_EQ(s.At(32, 24)[3], 0);
}

}  // namespace
}  // namespace qor::test
