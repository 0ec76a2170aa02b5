// The frosted-glass image: what lies under it is blurred before its colour goes over, by a
// radius that follows its alpha; what lies beside it stays sharp.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/Fonts.h"
#include "platform/ui/SoftwareRenderer.h"
#include "platform/ui/Sprites.h"
#include "view/ViewFixture.h"

namespace qor::test {
namespace {

using namespace platform;

// Black and white stripes 8 pixels wide, and a blurring image over the right half.
std::vector<DrawCmd> Stripes(float blur, float alpha) {
  std::vector<DrawCmd> list;
  for (int x = 0; x < 200; x += 16) {
    DrawCmd c;
    c.rect = {static_cast<float>(x), 0, 8, 100};
    c.color = {1, 1, 1, 1};
    list.push_back(c);
  }
  DrawCmd glass;
  glass.rect = {100, 0, 100, 100};
  glass.color = {1, 0, 0, alpha};
  glass.blur = blur * alpha;
  list.push_back(glass);
  return list;
}

// How far the green channel swings along row 50 between x0 and x1 (the red tint leaves
// green alone, so it shows the blurred stripes).
int Swing(const SoftwareRenderer& r, int x0, int x1) {
  int lo = 255, hi = 0;
  for (int x = x0; x < x1; ++x) {
    const int g = static_cast<int>((r.PixelAt(x, 50) >> 16) & 0xFF);
    lo = std::min(lo, g), hi = std::max(hi, g);
  }
  return hi - lo;
}

TEST(BlurTest, TheStripesUnderTheImageAreSmoothedAndThoseBesideItAreNot) {
  SpriteStore sprites;
  FontLibrary fonts;
  SoftwareRenderer r(200, 100, fonts, sprites);
  r.Render(Stripes(40, 0.5f), {0, 0, 0, 1});
  EXPECT_EQ(Swing(r, 10, 90), 255);       // beside: still black and white
  EXPECT_LT(Swing(r, 120, 180), 40);      // under: close to an even grey
  const int g = static_cast<int>((r.PixelAt(150, 50) >> 16) & 0xFF);
  EXPECT_NEAR(g, 64, 16);  // half white on average, then half covered by the red tint
  EXPECT_GT(static_cast<int>(r.PixelAt(150, 50) >> 24), g);  // the tint shows
  // Without blur the same tint leaves the stripes.
  r.Render(Stripes(0, 0.5f), {0, 0, 0, 1});
  EXPECT_GT(Swing(r, 120, 180), 100);
}

TEST(BlurTest, TheBlurGrowsWithTheImagesAlpha) {
  SpriteStore sprites;
  FontLibrary fonts;
  SoftwareRenderer r(200, 100, fonts, sprites);
  int last = 1000;
  for (float alpha : {0.05f, 0.2f, 0.6f}) {
    r.Render(Stripes(40, alpha), {0, 0, 0, 1});
    // Compare the swing relative to the tint's own share of the picture.
    const int swing = static_cast<int>(std::lround(Swing(r, 120, 180) / (1 - alpha)));
    EXPECT_LT(swing, last) << alpha;
    last = swing;
  }
}

TEST(BlurTest, TheViewPassesTheAuthoredBlurAtTheWindowScaleTimesTheAlpha) {
  ViewFixture f;
  f.Load(R"({"canvases": [{"name": "C", "children": [
    {"name": "Glass", "anchor": [0, 0, 1, 1], "alpha": 0.5, "image": {"color": "#10203040", "blur": 80}}]}]})");
  f.view().SetWindow(540, 960);
  f.view().Build();
  ASSERT_EQ(f.view().drawList().size(), 1u);
  const DrawCmd& c = f.view().drawList()[0];
  EXPECT_FLOAT_EQ(c.color.a, 0.5f * 64 / 255.0f);
  EXPECT_NEAR(c.blur, 80 * 0.5f * c.color.a, 1e-4);
}

}  // namespace
}  // namespace qor::test
