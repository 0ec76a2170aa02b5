// The software back end: what lands in which pixel.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/Fonts.h"
#include "platform/ui/SoftwareRenderer.h"
#include "platform/ui/Sprites.h"
#include "view/ViewFixture.h"

namespace qor::test {
namespace {

using namespace platform;

constexpr const char* kScene = R"({"canvases": [{"name": "C", "children": [
  {"name": "Card", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "pos": [100, 100], "size": [400, 300],
   "image": {"color": "#ff0000", "radius": 60}},
  {"name": "Half", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "pos": [600, 100], "size": [200, 200],
   "alpha": 0.5, "image": {"color": "#ffffff"}},
  {"name": "Label", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "pos": [100, 1000], "size": [800, 200],
   "text": {"text": "Ærø og Århus", "size": 80, "color": "#000000"}}
]}]})";

struct Rendered : ViewFixture {
  SpriteStore sprites;
  std::unique_ptr<SoftwareRenderer> renderer;
  Rendered(int w, int h) {
    Load(kScene);
    view().SetWindow(w, h);
    view().Build();
    renderer = std::make_unique<SoftwareRenderer>(w, h, view().fonts(), sprites);
    renderer->Render(view().drawList(), {0, 0, 1, 1});
  }
};

TEST(SoftwareRendererTest, ShapesFillTheirRectanglesWithRoundedCornersLeftOut) {
  Rendered r(1080, 1920);
  EXPECT_EQ(r.renderer->PixelAt(300, 250), 0xFF0000FFu);  // inside the card
  EXPECT_EQ(r.renderer->PixelAt(102, 102), 0x0000FFFFu);  // the cut corner shows the clear colour
  EXPECT_EQ(r.renderer->PixelAt(102, 250), 0xFF0000FFu);  // the straight edge is filled
  EXPECT_EQ(r.renderer->PixelAt(50, 50), 0x0000FFFFu);
  // Half alpha white over blue.
  const std::uint32_t half = r.renderer->PixelAt(700, 200);
  EXPECT_NEAR(static_cast<int>(half >> 24), 128, 2);
  EXPECT_NEAR(static_cast<int>((half >> 8) & 0xFF), 255, 1);
}

TEST(SoftwareRendererTest, TextIsDrawnInsideItsRunsAtTheWindowScale) {
  for (int scale : {1, 2}) {
    const int w = 1080 / scale, h = 1920 / scale;
    Rendered r(w, h);
    const DrawCmd* run = nullptr;
    for (auto& c : r.view().drawList())
      if (c.kind == DrawKind::Text) run = &c;
    ASSERT_TRUE(run);
    EXPECT_EQ(run->fontPx, 80 / scale);
    int dark = 0, outside = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (r.renderer->PixelAt(x, y) != 0x0000FFFFu && (r.renderer->PixelAt(x, y) >> 8) < 0x000040) {
          if (run->rect.Contains({static_cast<float>(x), static_cast<float>(y)})) ++dark;
          else if (y > 400 / scale) ++outside;
        }
      }
    EXPECT_GT(dark, 200 / (scale * scale)) << "scale 1/" << scale;
    EXPECT_EQ(outside, 0) << "scale 1/" << scale;
  }
}

TEST(SoftwareRendererTest, APngWrittenIsReadBackPixelForPixel) {
  Rendered r(270, 480);
  const auto path = (r.world.dataDir / "shot.png").string();
  ASSERT_TRUE(r.renderer->SavePng(path));
  Bitmap back;
  ASSERT_TRUE(ReadPng(path, back));
  ASSERT_EQ(back.width, 270);
  ASSERT_EQ(back.height, 480);
  EXPECT_TRUE(std::equal(back.rgba.begin(), back.rgba.end(), r.renderer->pixels().begin()));
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(SoftwareRendererTest, ASpriteIsScaledIntoItsRectangleAndTinted) {
  TestWorld world;
  SpriteStore sprites;
  Bitmap& b = sprites.Put("Icons/dot", 2, 1);
  // left texel white, right texel transparent
  b.rgba = {255, 255, 255, 255, 0, 0, 0, 0};
  FontLibrary fonts;
  SoftwareRenderer r(100, 100, fonts, sprites);
  const std::string name = "Icons/dot";
  DrawCmd c;
  c.kind = DrawKind::Sprite;
  c.rect = {0, 0, 100, 100};
  c.color = {0, 1, 0, 1};
  c.name = &name;
  r.Render({c}, {0, 0, 0, 1});
  EXPECT_EQ(r.PixelAt(10, 50), 0x00FF00FFu);  // tinted green
  EXPECT_EQ(r.PixelAt(90, 50), 0x000000FFu);  // clear shows through
}

}  // namespace
}  // namespace qor::test
