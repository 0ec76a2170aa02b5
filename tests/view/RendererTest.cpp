// The software back end: what lands in which pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include <SDL.h>

#include "platform/ui/Fonts.h"
#include "platform/ui/SoftwareRenderer.h"
#include "platform/ui/Sprites.h"
#include "platform/ui/Text.h"
#include "view/ViewFixture.h"

namespace qor::test {
namespace {

using namespace platform;

// Checks the pixels the software renderer leaves in memory, against fixed colours or against a
// blend worked out again in the test. Draw commands come from a view built out of inline JSON or
// are filled in by hand; Render turns them into pixels, and PixelAt reads what the latest Render
// left. Pixels are packed red, green, blue, alpha from the top byte down, so opaque blue reads
// 0x0000FFFF. The exact comparisons rely on the renderer's rounding and its cut-off for faint
// pixels, so a change to either must be made here too.
constexpr const char* kScene = R"({"canvases": [{"name": "C", "children": [
  {"name": "Card", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "pos": [100, 100], "size": [400, 300],
   "image": {"color": "#ff0000", "radius": 60}},
  {"name": "Half", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "pos": [600, 100], "size": [200, 200],
   "alpha": 0.5, "image": {"color": "#ffffff"}},
  {"name": "Label", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "pos": [100, 1000], "size": [800, 200],
   "text": {"text": "Ærø og Århus", "size": 80, "color": "#000000"}}
]}]})";

// A view whose scene is already drawn over opaque blue. The scene is loaded, the window set and
// the draw list built before Render is handed that list. sprites stands before renderer, so it is
// destroyed after the renderer that was constructed with it.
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

// The card covers 100 to 500 across and 100 to 400 down with a radius of 60, so its top-left arc
// is centred on (160, 160). Pixel (102, 102) is about 81 from that centre and stays blue, while
// (102, 250) lies below the arc, where the left edge is straight.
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
        // Dark means red and green at 0 and blue under 0x40. Black over blue leaves 255 * (1 -
        // coverage), so this takes coverage above about 0.75 and passes over the soft glyph edges.
        if (r.renderer->PixelAt(x, y) != 0x0000FFFFu && (r.renderer->PixelAt(x, y) >> 8) < 0x000040) {
          if (run->rect.Contains({static_cast<float>(x), static_cast<float>(y)})) ++dark;
          else if (y > 400 / scale) ++outside;
        }
      }
    // Glyph area shrinks with the square of the scale, so the floor is 200 pixels at full size and
    // 50 at half.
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
  // The sizes are asserted first because std::equal walks the length of back.rgba and does not
  // check that the renderer's buffer is as long.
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
  // The two texels stretch to 50 columns each, with centres at x 25 and 75. Columns 10 and 90 lie
  // outside those centres, so neither takes in the neighbouring texel. White times the tint gives
  // pure green.
  EXPECT_EQ(r.PixelAt(10, 50), 0x00FF00FFu);  // tinted green
  EXPECT_EQ(r.PixelAt(90, 50), 0x000000FFu);  // clear shows through
}

// Translucent boxes, plain and rounded, over a background of every byte value: each pixel is
// the blend of its colour over what lay below, worked out here one pixel at a time.
TEST(SoftwareRendererTest, TranslucentBoxesBlendEveryPixelOverWhatLiesBelow) {
  FontLibrary fonts;
  SpriteStore sprites;
  const int w = 256, h = 120;
  SoftwareRenderer r(w, h, fonts, sprites);
  // A ramp below: column x holds x in red, 255 - x in green, x / 2 in blue.
  std::vector<DrawCmd> list;
  for (int x = 0; x < w; ++x) {
    DrawCmd c;
    c.rect = {static_cast<float>(x), 0, 1, static_cast<float>(h)};
    c.color = {static_cast<float>(x) / 255.0f, static_cast<float>(255 - x) / 255.0f, static_cast<float>(x / 2) / 255.0f, 1};
    list.push_back(c);
  }
  r.Render(list, {0, 0, 0, 1});
  // The background is read back instead of computed, so the later checks measure the boxes alone.
  // It is copied before the second Render, which draws the ramp again with the boxes on top.
  std::vector<std::uint32_t> below(static_cast<std::size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) below[static_cast<std::size_t>(y * w + x)] = r.PixelAt(x, y);
  const Color panel{0.1f, 0.12f, 0.16f, 0.82f};
  DrawCmd plain;
  // The plain box snaps to whole pixels: 3.3 to 243.5 across becomes columns 3 to 243, and 4.6 to
  // 34.6 down becomes rows 5 to 34, with no partly covered border.
  plain.rect = {3.3f, 4.6f, 240.2f, 30};
  plain.color = panel;
  DrawCmd rounded = plain;
  rounded.rect = {2.5f, 50.2f, 250.7f, 60};
  rounded.radius = 14;
  list.push_back(plain);
  list.push_back(rounded);
  r.Render(list, {0, 0, 0, 1});
  // The expected panel colour over a given pixel. Adding 0.5 before the cast rounds to nearest:
  // red 0.1 over 200 at full coverage is 20.91 + 36 + 0.5 = 57.41, so 57. An alpha of 0.002 or
  // less leaves the pixel as it was. Comparisons are exact, so reordering these float steps can
  // shift a result by one.
  auto blended = [&](std::uint32_t under, float coverage = 1) {
    const float a = panel.a * coverage, k = 1 - a;
    if (a <= 0.002f) return under;
    auto ch = [&](float c, int shift) {
      return static_cast<std::uint32_t>(static_cast<std::uint8_t>(c * 255.0f * a + static_cast<float>((under >> shift) & 0xFF) * k + 0.5f));
    };
    const auto alpha = static_cast<std::uint32_t>(std::min(255.0f, a * 255.0f + static_cast<float>(under & 0xFF) * k + 0.5f));
    return (ch(panel.r, 24) << 24) | (ch(panel.g, 16) << 16) | (ch(panel.b, 8) << 8) | alpha;
  };
  int checked = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t under = below[static_cast<std::size_t>(y * w + x)];
      const bool inPlain = x >= 3 && x < 244 && y >= 5 && y < 35;
      // Rows and columns of the rounded box well clear of its corners and edges.
      const bool inRounded = x >= 4 && x < 252 && y >= 66 && y < 95;
      if (inPlain || inRounded) {
        ASSERT_EQ(r.PixelAt(x, y), blended(under)) << x << "," << y;
        ++checked;
      } else if (y >= 36 && y < 49) {
        ASSERT_EQ(r.PixelAt(x, y), under) << "between the boxes " << x << "," << y;
      }
    }
  // Guards against limits that match too little: the plain box gives 241 * 30 = 7230 pixels and
  // the rounded one 248 * 29 = 7192, together 14422.
  EXPECT_GT(checked, 14000);
  // Every pixel of the rounded box, corners and edges included, against its coverage: the
  // distance of the pixel's centre to the rounded outline.
  const Vec2 centre = rounded.rect.Center(), half{rounded.rect.w / 2, rounded.rect.h / 2};
  const float rr = rounded.radius;
  for (int y = 50; y < 111; ++y)
    for (int x = 2; x < 254; ++x) {
      const Vec2 p = Vec2{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f} - centre;
      const float qx = std::fabs(p.x) - half.x + rr, qy = std::fabs(p.y) - half.y + rr;
      const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
      // The signed distance to the outline, negative inside: the root measures round a corner, the
      // min term the depth within the straight sides. Coverage is 0.5 - d held to 0..1, so the
      // border fades over one pixel. The centre of pixel (2, 80) sits on the left edge at 2.5, so
      // d is 0 and half the panel's alpha applies.
      const float d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - rr;
      const std::uint32_t under = below[static_cast<std::size_t>(y * w + x)];
      ASSERT_EQ(r.PixelAt(x, y), blended(under, std::clamp(0.5f - d, 0.0f, 1.0f))) << x << "," << y;
    }
}

// A small bitmap drawn frame after frame lands on the same pixels each time, also when its
// samples are reused; new pixels in it show at once.
TEST(SoftwareRendererTest, ABitmapDrawnAgainGivesTheSamePixelsAndNewPixelsShow) {
  FontLibrary fonts;
  SpriteStore sprites;
  auto paint = [&](int seed) {
    Bitmap& b = sprites.Put("Disc", 16, 16);
    for (int i = 0; i < 16 * 16; ++i) {
      // The product wraps at 256: with seed 3, texel 100 gets 300 - 256 = 44. A new seed changes
      // red and blue and keeps green and alpha.
      b.rgba[static_cast<std::size_t>(i) * 4 + 0] = static_cast<std::uint8_t>(i * seed);
      b.rgba[static_cast<std::size_t>(i) * 4 + 1] = static_cast<std::uint8_t>(255 - i);
      b.rgba[static_cast<std::size_t>(i) * 4 + 2] = static_cast<std::uint8_t>(i / 2 + seed);
      b.rgba[static_cast<std::size_t>(i) * 4 + 3] = static_cast<std::uint8_t>(i % 3 == 0 ? 255 : i % 256);
    }
  };
  paint(3);
  const std::string name = "Disc";
  std::vector<DrawCmd> list(2);
  list[0].rect = {0, 0, 64, 64};
  list[0].color = {0.2f, 0.5f, 0.7f, 1};
  list[1].kind = DrawKind::Texture;
  list[1].rect = {5.25f, 7.5f, 41.3f, 41.3f};
  list[1].color = {1, 0.6f, 0.2f, 0.9f};
  list[1].name = &name;
  // Returns a copy of the pixels, as the lambda returns by value. Otherwise first could change
  // with the next Render and the comparisons would prove nothing.
  auto frame = [&](SoftwareRenderer& r) {
    r.Render(list, {0, 0, 0, 1});
    return r.pixels();
  };
  SoftwareRenderer r(64, 64, fonts, sprites);
  const auto first = frame(r);
  EXPECT_EQ(frame(r), first);
  EXPECT_EQ(frame(r), first);
  EXPECT_EQ(frame(r), first);
  paint(7);
  const auto changed = frame(r);
  EXPECT_NE(changed, first);
  // A renderer with no earlier frames is the reference here: had r kept samples of the old bitmap,
  // its picture would differ from this one.
  SoftwareRenderer fresh(64, 64, fonts, sprites);
  EXPECT_EQ(frame(fresh), changed);
  EXPECT_EQ(frame(r), changed);
  EXPECT_EQ(frame(r), changed);
}

// Translucent text over a colour: every pixel of the run is its glyph coverage of the text's
// colour blended over what lay below, worked out here from the font's own glyphs.
TEST(SoftwareRendererTest, TranslucentTextBlendsEachGlyphPixelByItsCoverage) {
  ViewFixture f;
  f.Load(R"({"canvases": [{"name": "C", "children": [
    {"name": "Ground", "anchor": [0, 0, 1, 1], "image": {"color": "#336699"}},
    {"name": "Label", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "pos": [40, 40], "size": [1000, 200],
     "text": {"text": "Ærø & «Skibene» 1807", "size": 90, "color": "#ffcc20b0"}}]}]})");
  f.view().SetWindow(540, 960);
  f.view().Build();
  SpriteStore sprites;
  SoftwareRenderer r(540, 960, f.view().fonts(), sprites);
  r.Render(f.view().drawList(), {0, 0, 0, 1});
  const std::uint32_t ground = 0x336699FFu;
  int glyphPixels = 0;
  for (const DrawCmd& c : f.view().drawList()) {
    if (c.kind != DrawKind::Text) continue;
    SDL_Surface* s = f.view().fonts().Render(c.text->RunText(*c.run), c.fontPx, c.run->bold);
    ASSERT_TRUE(s);
    SDL_LockSurface(s);
    const int ox = static_cast<int>(std::lround(c.rect.x)), oy = static_cast<int>(std::lround(c.rect.y));
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x) {
        // pitch is in bytes and may exceed four times the width, so the row is found through a
        // byte pointer. Coverage sits in the top byte of the 32-bit pixel.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch);
        const float cov = static_cast<float>(row[x] >> 24) / 255.0f;
        const float a = c.color.a * cov, k = 1 - a;
        std::uint32_t want = ground;
        if (cov > 0 && a > 0.002f) {
          auto ch = [&](float v, int shift) {
            return static_cast<std::uint32_t>(
                static_cast<std::uint8_t>(v * 255.0f * a + static_cast<float>((ground >> shift) & 0xFF) * k + 0.5f));
          };
          const auto alpha = static_cast<std::uint32_t>(std::min(255.0f, a * 255.0f + 255.0f * k + 0.5f));
          // At full coverage the text's red 255 with alpha 176 / 255 over the ground's 51 gives
          // 176 + 15.8 + 0.5, cut to 192.
          want = (ch(c.color.r, 24) << 24) | (ch(c.color.g, 16) << 16) | (ch(c.color.b, 8) << 8) | alpha;
          ++glyphPixels;
        }
        ASSERT_EQ(r.PixelAt(ox + x, oy + y), want) << ox + x << "," << oy + y;
      }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
  }
  // Bare ground would match as well, so this makes sure that real glyph pixels were compared.
  EXPECT_GT(glyphPixels, 1500);
}

}  // namespace
}  // namespace qor::test

