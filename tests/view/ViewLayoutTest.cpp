// Anchored rectangles at several window sizes, draw order across canvases and siblings,
// and what a touch lands on.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/Controls.h"
#include "platform/ui/Input.h"
#include "platform/ui/RectTransform.h"
#include "view/ViewFixture.h"

namespace qor::test {
namespace {

using platform::Rect;
using platform::Vec2;

// Builds small screens from inline JSON and checks where elements land, in what order they draw
// and which one a touch reaches. Layout is worked out in reference units of 1080 by 1920, then
// scaled and centred into the window; tests that set no window get the reference units unchanged.
// The draw list and Pick are looked at after Build, which runs again when a test has switched an
// object or canvas. Touches go through CurrentInput, which carries them to the buttons and sliders
// of the fixture's view.
void ExpectRect(const Rect& got, const Rect& want) {
  EXPECT_NEAR(got.x, want.x, 0.01f);
  EXPECT_NEAR(got.y, want.y, 0.01f);
  EXPECT_NEAR(got.w, want.w, 0.01f);
  EXPECT_NEAR(got.h, want.h, 0.01f);
}

// TopBar's size is added to the span of its anchors: 1080 - 40 = 1040 wide. Corner hangs from its
// bottom-right pivot at (1050, 1890), which puts its top-left at (850, 1790). Panel names no size
// and fills its band, 0.1 to 0.9 across and 0.5 to 0.75 down: 864 by 480 from (108, 960).
constexpr const char* kAnchored = R"({"canvases": [{"name": "Root", "children": [
  {"name": "TopBar", "anchor": [0, 0, 1, 0], "pivot": [0.5, 0], "size": [-40, 160], "pos": [0, 20],
   "image": {"color": "#223344"}},
  {"name": "Corner", "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1], "size": [200, 100],
   "pos": [-30, -30], "image": {"color": "#ffffff"}},
  {"name": "Panel", "anchor": [0.1, 0.5, 0.9, 0.75], "image": {"color": "#ffffff"}, "children": [
    {"name": "Inner", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "size": [100, 50], "pos": [10, 5],
     "image": {"color": "#000000"}}]}
]}]})";

struct WindowCase {
  int w, h;
  // scale is the smaller of w / 1080 and h / 1920, and the space left over is split evenly. 1920
  // by 1920 gives scale 1 and ox (1920 - 1080) / 2 = 420; 540 by 1200 gives 0.5 and oy (1200 -
  // 960) / 2 = 120.
  float scale, ox, oy;  // reference units to window: scale and the centring offset
};

class AnchoringAtWindowSizes : public ::testing::TestWithParam<WindowCase> {};

TEST_P(AnchoringAtWindowSizes, ElementsKeepTheirReferenceLayoutScaledAndCentred) {
  const WindowCase c = GetParam();
  ViewFixture f;
  f.Load(kAnchored);
  f.view().SetWindow(c.w, c.h);
  f.view().Build();
  // The offset is added unscaled, being in window pixels already. At 540 by 1200 the corner's
  // (850, 1790) becomes (425, 1015).
  auto win = [&](Rect ref) { return Rect{c.ox + ref.x * c.scale, c.oy + ref.y * c.scale, ref.w * c.scale, ref.h * c.scale}; };
  // A bar stretched across the top, 20 in on each side, 20 down.
  ExpectRect(f.view().WindowRect(f.Get("TopBar")), win({20, 20, 1040, 160}));
  // Pinned to the bottom-right corner, 30 in.
  ExpectRect(f.view().WindowRect(f.Get("Corner")), win({850, 1790, 200, 100}));
  // A panel over a band of the screen, and a child placed from the panel's top-left corner.
  ExpectRect(f.view().WindowRect(f.Get("Panel")), win({108, 960, 864, 480}));
  ExpectRect(f.view().WindowRect(f.Get("Inner")), win({118, 965, 100, 50}));
  Rect ref;
  // The reference rectangle is the same in each window case, as it leaves out scaling and
  // centring.
  ASSERT_TRUE(f.view().ReferenceRect(f.Get("Corner"), ref));
  ExpectRect(ref, {850, 1790, 200, 100});
}

INSTANTIATE_TEST_SUITE_P(Windows, AnchoringAtWindowSizes,
                         ::testing::Values(WindowCase{1080, 1920, 1, 0, 0}, WindowCase{540, 960, 0.5f, 0, 0},
                                           // wider than the phone: bars left and right
                                           WindowCase{1920, 1920, 1, 420, 0},
                                           // taller than the phone: bars top and bottom
                                           WindowCase{540, 1200, 0.5f, 0, 120}));

TEST(ViewScaleTest, ScaleAboutThePivotScalesTheSubtree) {
  ViewFixture f;
  f.Load(kAnchored);
  f.Comp<platform::RectTransform>("Panel").scale = {0.5f, 0.5f};
  // The panel (centre 540, 1200) halves about its centre; its child moves with it.
  ExpectRect(f.view().WindowRect(f.Get("Panel")), {324, 1080, 432, 240});
  // The child's offset shrinks along with its size: 324 + 10 * 0.5 = 329 and 1080 + 5 * 0.5 =
  // 1082.5.
  ExpectRect(f.view().WindowRect(f.Get("Inner")), {329, 1082.5f, 50, 25});
}

// Overlay stands first in the file but has the higher sortOrder, so drawing in file order would
// put Toast at the bottom. Front names no anchors and sits centred, 340 to 740 across and 760 to
// 1160 down. Back has neither raycast nor button and takes no touches.
constexpr const char* kLayers = R"({"canvases": [
  {"name": "Overlay", "sortOrder": 10, "children": [
    {"name": "Toast", "anchor": [0, 0, 1, 1], "image": {"color": "#00000080", "raycast": true}}]},
  {"name": "Screens", "sortOrder": 0, "children": [
    {"name": "Back", "anchor": [0, 0, 1, 1], "image": {"color": "#ffffff"}},
    {"name": "Front", "size": [400, 400], "image": {"color": "#ff0000"}, "button": {}}]}
]})";

TEST(ViewDrawOrderTest, CanvasesDrawBySortOrderAndSiblingsInTreeOrder) {
  ViewFixture f;
  f.Load(kLayers);
  f.view().Build();
  std::vector<std::string> order;
  for (auto& c : f.view().drawList()) order.push_back(c.object->name());
  EXPECT_EQ(order, (std::vector<std::string>{"Back", "Front", "Toast"}));
  // The overlay lies over the button: the touch hits it first.
  const auto* hit = f.view().Pick({540, 960});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object->name(), "Toast");
  // Without the overlay the button is the topmost target; the backdrop is not a target.
  f.Get("Overlay").SetActive(false);
  f.view().Build();
  ASSERT_TRUE(f.view().Pick({540, 960}));
  EXPECT_EQ(f.view().Pick({540, 960})->object->name(), "Front");
  EXPECT_EQ(f.view().Pick({20, 20}), nullptr);
}

// Under and Over cover the same 600 by 600 square in the middle, so a tap at the centre lies on
// both and the outcome depends on the group round Over. Group has no image and is no target
// itself.
constexpr const char* kHits = R"({"canvases": [{"name": "Screens", "children": [
  {"name": "Under", "size": [600, 600], "image": {"color": "#ffffff"}, "button": {}},
  {"name": "Group", "anchor": [0, 0, 1, 1], "fade": {}, "children": [
    {"name": "Over", "size": [600, 600], "image": {"color": "#ff0000"}, "button": {}}]}
]}]})";

struct HitCase {
  const char* what;
  bool groupBlocks, groupInteractable, overImageEnabled, overActive;
  const char* clicked;  // the button the tap clicks; "" for none
};

class HitThroughGroups : public ::testing::TestWithParam<HitCase> {};

// The two group flags differ: without blocksRaycasts the search passes through the group to Under,
// while without interactable Over is still the target but does not click, so neither button does.
// clicked gathers names from both handlers, so a tap that reached both would show as well.
TEST_P(HitThroughGroups, TapReachesTheTopmostTargetThatTakesIt) {
  const HitCase c = GetParam();
  ViewFixture f;
  f.Load(kHits);
  auto& group = f.Comp<platform::FadeGroup>("Group");
  group.blocksRaycasts = c.groupBlocks;
  group.interactable = c.groupInteractable;
  f.Comp<platform::Image>("Over").SetEnabled(c.overImageEnabled);
  f.Get("Over").SetActive(c.overActive);
  std::string clicked;
  auto s1 = f.Comp<platform::Button>("Under").onClick.Subscribe([&](const void*, auto&) { clicked += "Under"; });
  auto s2 = f.Comp<platform::Button>("Over").onClick.Subscribe([&](const void*, auto&) { clicked += "Over"; });
  auto& input = platform::CurrentInput();
  input.TouchDown({540, 960});
  input.TouchUp({545, 962});
  EXPECT_EQ(clicked, c.clicked) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HitThroughGroups,
    ::testing::Values(HitCase{"the upper button takes the tap", true, true, true, true, "Over"},
                      HitCase{"a group that does not block lets the tap through", false, true, true, true, "Under"},
                      HitCase{"a group that is not interactable swallows it", true, false, true, true, ""},
                      HitCase{"a disabled image is no target", true, true, false, true, "Under"},
                      HitCase{"an inactive element is no target", true, true, true, false, "Under"}));

// The button covers 340 to 740 across, so (300, 960) and (20, 20) are off it. The last tap must
// count exactly once, which also shows that the broken-off touches before it left nothing pending.
TEST(ViewInputTest, AClickNeedsDownAndUpOnTheSameInteractableButton) {
  ViewFixture f;
  f.Load(kLayers);
  f.Get("Overlay").SetActive(false);
  int clicks = 0;
  auto& button = f.Comp<platform::Button>("Front");
  auto sub = button.onClick.Subscribe([&](const void*, auto&) { ++clicks; });
  auto& input = platform::CurrentInput();
  input.TouchDown({540, 960});
  input.TouchMove({300, 960});
  input.TouchUp({20, 20});  // slid off the button
  EXPECT_EQ(clicks, 0);
  input.TouchDown({20, 20});
  input.TouchUp({540, 960});  // slid onto it
  EXPECT_EQ(clicks, 0);
  button.interactable = false;
  input.TouchDown({540, 960});
  input.TouchUp({540, 960});
  EXPECT_EQ(clicks, 0);
  button.interactable = true;
  input.TouchDown({540, 960});
  input.TouchUp({540, 960});
  EXPECT_EQ(clicks, 1);
}

// The slider is 800 wide and centred, so it runs from x 140 to 940 and its value is -30 + (x -
// 140) / 800 * 40: x 540 gives -10. Positions past an end are held to the range. Lifting the
// finger sets the value too, which is why three values are seen.
TEST(ViewInputTest, ASliderFollowsTheFingerWithinItsRange) {
  ViewFixture f;
  f.Load(R"({"canvases": [{"name": "C", "children": [
    {"name": "Volume", "size": [800, 100], "image": {"color": "#ffffff"}, "slider": {"min": -30, "max": 10, "value": -10}}]}]})");
  auto& slider = f.Comp<platform::Slider>("Volume");
  std::vector<float> seen;
  auto sub = slider.onValueChanged.Subscribe([&](const void*, auto& a) { seen.push_back(a.value); });
  auto& input = platform::CurrentInput();
  input.TouchDown({140, 960});  // the left end
  EXPECT_FLOAT_EQ(slider.value, -30);
  input.TouchMove({540, 960});  // the middle
  EXPECT_FLOAT_EQ(slider.value, -10);
  input.TouchUp({2000, 960});  // past the right end
  EXPECT_FLOAT_EQ(slider.value, 10);
  EXPECT_EQ(seen, (std::vector<float>{-30, -10, 10}));
  slider.interactable = false;
  // The same touch gave -30 above, so a slider that ignored the flag would no longer read 10.
  input.TouchDown({140, 960});
  input.TouchUp({140, 960});
  EXPECT_FLOAT_EQ(slider.value, 10);
}

// An element given a canvas of its own leaves its screen's drawing for its own order: drawn
// (and touched) over a higher layer, still where its parents place it and as faded as they
// are; without that canvas it is back in its screen's order.
TEST(ViewLayoutTest, AnElementWithItsOwnCanvasIsDrawnInItsOrderWhereItsParentsPutIt) {
  ViewFixture f;
  f.Load(R"({"canvases": [
    {"name": "Screen", "sortOrder": 0, "children": [
      {"name": "Panel", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "pos": [100, 200], "size": [600, 600],
       "alpha": 0.5, "children": [
        {"name": "Card", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "pos": [50, 60], "size": [200, 100],
         "image": {"color": "#ff0000", "raycast": true}}]},
      {"name": "Other", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "pos": [0, 0], "size": [10, 10],
       "image": {"color": "#00ff00"}}]},
    {"name": "Cover", "sortOrder": 5, "children": [
      {"name": "Backdrop", "anchor": [0, 0, 1, 1], "image": {"color": "#000000", "raycast": true}}]}]})");
  auto& view = f.view();
  // Position of the element's first entry in the draw list, or -1 when it has none. A second entry
  // would go unnoticed here, hence the separate count further down.
  auto index = [&](const std::string& name) {
    const auto& list = view.drawList();
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].object == &f.Get(name)) return static_cast<int>(i);
    return -1;
  };
  view.Build();
  ASSERT_LT(index("Card"), index("Backdrop"));
  // The middle of the card, (250, 310), serves the later picks too, since the card does not move
  // when it gets its canvas.
  const Vec2 onCard = view.WindowRect(f.Get("Card")).Center();
  EXPECT_EQ(view.Pick(onCard)->object, &f.Get("Backdrop"));

  auto& own = f.Get("Card").AddComponent<platform::Canvas>();
  // One above Cover's 5, so the card now comes after the backdrop that hid it.
  own.sortOrder = 6;
  view.Build();
  EXPECT_GT(index("Card"), index("Backdrop"));
  EXPECT_EQ(std::count_if(view.drawList().begin(), view.drawList().end(),
                          [&](const platform::DrawCmd& c) { return c.object == &f.Get("Card"); }),
            1) << "drawn once, in its own order only";
  Rect at;
  ASSERT_TRUE(view.ReferenceRect(f.Get("Card"), at));
  // Panel's (100, 200) plus the card's own (50, 60): the new canvas changes the order, not the
  // parent that places it.
  EXPECT_FLOAT_EQ(at.x, 150);
  EXPECT_FLOAT_EQ(at.y, 260);
  EXPECT_FLOAT_EQ(view.drawList()[static_cast<std::size_t>(index("Card"))].color.a, 0.5f) << "the panel's fade";
  EXPECT_EQ(view.Pick(onCard)->object, &f.Get("Card"));
  EXPECT_LT(index("Other"), index("Backdrop"));

  // Disabling the component is enough to send the card back to its screen's order; it need not be
  // removed.
  own.SetEnabled(false);
  view.Build();
  EXPECT_LT(index("Card"), index("Backdrop"));
  EXPECT_EQ(view.Pick(onCard)->object, &f.Get("Backdrop"));
}

}  // namespace
}  // namespace qor::test

