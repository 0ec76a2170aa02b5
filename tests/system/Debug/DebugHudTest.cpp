// The debug overlay: the corner gesture, what it draws open and closed, each control's
// effect through the real finger, and the log lines it collects for the trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Image.h"
#include "platform/ui/Input.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Sprites.h"
#include "platform/ui/Text.h"
#include "platform/ui/View.h"
#include "support/ScreenWorld.h"
#include "system/QuizSystem/QuizFixtures.h"
#include "system/ClassSystem/QorInput.h"
#include "system/ClassSystem/QorTrace.h"
#include "system/Debug/DebugHud.h"
#include "system/QuizSystem/QuizRuntime.h"
#include "system/TrackingSystem/SpeedModes.h"

namespace qor {
namespace {

using platform::DrawKind;
using platform::Rect;
using platform::Vec2;

constexpr int W = 1080, H = 1920;
// That is 108, 153.6 in pixels, inside the corner area that the tap table below probes from 21.6,
// 57.6 to 259.2, 288.
const Vec2 kCorner{0.1f * W, 0.08f * H};

class DebugHudTest : public testing::Test {
 protected:
  // The member `screens` is built before this body runs, so the view and the overlay belong to its
  // world. The window size must be set before any tap, because the corner area is a share of it.
  DebugHudTest() {
    view().SetWindow(W, H);
    hud = DebugHud::Instance();
  }
  static platform::View& view() { return platform::CurrentView(); }
  // Down and up come at one point with no frame run between them, so the press is handled by the
  // input calls themselves.
  static void Tap(Vec2 p) {
    platform::CurrentInput().TouchDown(p);
    platform::CurrentInput().TouchUp(p);
  }
  // A failed ASSERT leaves only this helper and not the test that called it, so a test continues
  // with the panel closed.
  void OpenWithTaps() {
    for (int i = 0; i < 5; ++i) Tap(kCorner);
    ASSERT_TRUE(hud->open);
  }
  // The overlay's part of the draw list: what follows the canvases.
  static std::vector<platform::DrawCmd> Overlay() {
    // Builds the list twice, first with the overlay off. The length of that first list is the
    // index where the overlay's commands begin in the second, which holds as long as the screens
    // draw the same both times. The overlay is left enabled and the view's list built with it.
    auto& v = view();
    auto* overlay = DebugHud::Instance();
    overlay->SetEnabled(false);
    v.Build();
    const std::size_t screensOnly = v.drawList().size();
    overlay->SetEnabled(true);
    v.Build();
    return {v.drawList().begin() + static_cast<std::ptrdiff_t>(screensOnly), v.drawList().end()};
  }
  static std::vector<std::string> Texts(const std::vector<platform::DrawCmd>& list) {
    std::vector<std::string> out;
    for (const auto& c : list)
      if (c.kind == DrawKind::Text) out.emplace_back(c.text->RunText(*c.run));
    return out;
  }
  // The centre of the overlay's text `label` (a button's label is centred on it).
  static std::optional<Vec2> Where(const std::string& label) {
    // Rebuilt on each call, so the position is that of the panel as it stands after the last tap.
    // The overlay's commands carry no object, and that test keeps out a screen's text with the
    // same words. The first match wins, so a label that occurs twice needs another search.
    view().Build();
    const auto& list = view().drawList();
    for (const auto& c : list)
      if (c.kind == DrawKind::Text && c.object == nullptr && c.text->RunText(*c.run) == label)
        return Vec2{c.rect.x + c.rect.w / 2, c.rect.y + c.rect.h / 2};
    return std::nullopt;
  }
  void Press(const std::string& label) {
    auto at = Where(label);
    // Stops here when the label is not drawn, before the empty position would be read.
    ASSERT_TRUE(at) << label;
    Tap(*at);
  }

  test::ScreenWorld screens;
  // Not owned: the overlay is an object in the scene of `screens` and lives no longer than that
  // world.
  DebugHud* hud = nullptr;
};

// The fixture has already found a panel, so this Bootstrap is a repeated one and must leave the
// same object in place.
TEST_F(DebugHudTest, BootstrapMakesOnePanelThatStaysAcrossScenes) {
  ASSERT_NE(hud, nullptr);
  DebugHud::Bootstrap();
  EXPECT_EQ(DebugHud::Instance(), hud);
  EXPECT_EQ(screens.world->scene().FindObjectsOfType<DebugHud>().size(), 1u);
  EXPECT_TRUE(hud->gameObject().dontDestroyOnLoad());
  EXPECT_EQ(hud->gameObject().name(), "DebugHud");
}

TEST_F(DebugHudTest, FiveCornerTapsWithinThreeSecondsOfEachOtherToggleThePanel) {
  struct Tapping {
    const char* what;
    std::vector<std::pair<Vec2, float>> taps;  // where, when
    bool open;
  };
  // The left and top edges belong to the area, the right and bottom ones do not: a tap at x0, y0
  // counts, while one at x1 or y1 is already outside.
  const float x0 = 0.02f * W, x1 = 0.24f * W, y0 = 0.03f * H, y1 = 0.15f * H;
  // Times start at 10. With a step of 2.9 the last tap comes at 21.6, so the whole run takes 11.6
  // s and still opens the panel: the limit holds between neighbouring taps, not for the run.
  auto five = [](Vec2 p, float step) {
    std::vector<std::pair<Vec2, float>> t;
    for (int i = 0; i < 5; ++i) t.push_back({p, 10 + step * static_cast<float>(i)});
    return t;
  };
  std::vector<Tapping> cases = {
      {"five quick taps", five(kCorner, 0.2f), true},
      {"five taps 2.9 s apart", five(kCorner, 2.9f), true},
      {"five taps 3.1 s apart", five(kCorner, 3.1f), false},
      {"four taps", {{kCorner, 1}, {kCorner, 1.2f}, {kCorner, 1.4f}, {kCorner, 1.6f}}, false},
      {"inner corner of the area", five({x0, y0}, 0.1f), true},
      {"right of the area", five({x1, kCorner.y}, 0.1f), false},
      {"below the area", five({kCorner.x, y1}, 0.1f), false},
      {"left of the area", five({x0 - 1, kCorner.y}, 0.1f), false},
      {"ten taps close it again", [&] {
         // The first five end at 10.4 and open the panel. The next five run from 11 to 11.4, a gap
         // of only 0.6 s, and bring the second toggle.
         auto t = five(kCorner, 0.1f);
         for (int i = 0; i < 5; ++i) t.push_back({kCorner, 11 + 0.1f * static_cast<float>(i)});
         return t;
       }(), false},
      {"a pause restarts the count: 3 + 5", [&] {
         // The pause from 1.2 to 5 is 3.8 s, over the limit, so the five taps from 5 to 5.4 make a
         // full run of their own.
         std::vector<std::pair<Vec2, float>> t{{kCorner, 1}, {kCorner, 1.1f}, {kCorner, 1.2f}};
         for (int i = 0; i < 5; ++i) t.push_back({kCorner, 5 + 0.1f * static_cast<float>(i)});
         return t;
       }(), true},
      {"a tap elsewhere between does not count nor break the run",
       {{kCorner, 1}, {kCorner, 1.1f}, {{500, 900}, 1.2f}, {kCorner, 1.3f}, {kCorner, 1.4f}}, false},
  };
  for (const auto& c : cases) {
    // The cases share one panel, so its state is reset by hand. A last tap at -10 lies 11 s before
    // the earliest time in the table, which keeps the first tap of a case from continuing an older
    // run.
    hud->open = false;
    hud->cornerTaps = 0;
    hud->lastTapTime = -10;
    // Calls the handler directly with its own times, so no clock has to run for the gaps of
    // several seconds.
    for (const auto& [p, t] : c.taps) hud->Press(p, t, W, H);
    EXPECT_EQ(hud->open, c.open) << c.what;
  }
}

TEST_F(DebugHudTest, OpeningMarksTheDebugPhoneAndFourTapsDoNot) {
  ASSERT_FALSE(QorTrace::IsDebugDevice());
  for (int i = 0; i < 4; ++i) Tap(kCorner);
  EXPECT_FALSE(hud->open);
  EXPECT_FALSE(QorTrace::IsDebugDevice());
  Tap(kCorner);
  EXPECT_TRUE(hud->open);
  EXPECT_TRUE(QorTrace::IsDebugDevice());
  // The mark is also written to the settings and not just held in memory.
  EXPECT_EQ(screens.world.settings->GetInt(QorTrace::DebugDeviceKey, 0), 1);
}

// A text field over the corner: each tap there puts the focus in it, which is typing, not a
// corner tap. Without the field the same taps open the panel.
TEST_F(DebugHudTest, TapsThatPutTheFocusInATextFieldAreNoCornerTaps) {
  auto& w = *screens.world;
  auto& layer = w.scene().CreateObject("FieldLayer");
  layer.AddComponent<platform::RectTransform>().Stretch();
  // The high sort order puts this layer over the other screens, so the field is what a tap in the
  // corner meets.
  layer.AddComponent<platform::Canvas>().sortOrder = 200;
  auto& field = w.scene().CreateObject("Field", &layer);
  auto& rt = field.AddComponent<platform::RectTransform>();
  // The anchors span 540 by 960 pixels from the origin, which covers kCorner at 108, 153.6. With a
  // zero sizeDelta the field is exactly that rectangle.
  rt.anchorMin = {0, 0};
  rt.anchorMax = {0.5f, 0.5f};
  rt.sizeDelta = {0, 0};
  field.AddComponent<platform::Image>().raycastTarget = true;
  field.AddComponent<platform::InputField>();
  for (int i = 0; i < 5; ++i) Tap(kCorner);
  EXPECT_TRUE(QorInput::IsTyping());
  EXPECT_FALSE(hud->open);
  // Removed at once, because no frame runs before the next taps and an object merely marked for
  // removal would still be there.
  w.scene().DestroyImmediate(&layer);
  for (int i = 0; i < 5; ++i) Tap(kCorner);
  EXPECT_FALSE(QorInput::IsTyping());
  EXPECT_TRUE(hud->open);
}

TEST_F(DebugHudTest, ClosedItDrawsOnlyTheFaintDotAndDisabledNothing) {
  const auto closed = Overlay();
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(Texts(closed), std::vector<std::string>{"•"});
  EXPECT_FLOAT_EQ(closed[0].color.a, 0.3f);
  EXPECT_LT(closed[0].rect.y, 0.15f * H);

  // Overlay() left the list built with the dot in it, so this count includes it and the disabled
  // build must come out one shorter.
  const std::size_t withHud = view().drawList().size();
  hud->SetEnabled(false);
  view().Build();
  EXPECT_EQ(view().drawList().size(), withHud - 1);
  EXPECT_FALSE(view().hasOverlay());
  hud->SetEnabled(true);
}

TEST_F(DebugHudTest, OpenItDrawsEveryRowInsideItsBox) {
  OpenWithTaps();
  const auto list = Overlay();
  ASSERT_FALSE(list.empty());
  ASSERT_EQ(list[0].kind, DrawKind::Shape);
  // The background box is the first command, with a margin of 8 pixels on each side: 1080 - 16 =
  // 1064 wide. The rows are measured against it below.
  const Rect box = list[0].rect;
  EXPECT_FLOAT_EQ(box.x, 8);
  EXPECT_FLOAT_EQ(box.w, W - 16);
  const auto texts = Texts(list);
  // The text layout sets a run of spaces as one.
  auto collapsed = [](std::string t) {
    // Drops each space that follows another, so "1: 4.5   2: 7.2" becomes "1: 4.5 2: 7.2". The
    // expected rows need this to match the drawn ones.
    t.erase(std::unique(t.begin(), t.end(), [](char a, char b) { return a == ' ' && b == ' '; }), t.end());
    return t;
  };
  auto has = [&](const std::string& t) {
    return std::find(texts.begin(), texts.end(), collapsed(t)) != texts.end();
  };
  // The expected rows come from the same functions that the panel draws from, so this checks that
  // each row is drawn; the wording is checked in a later test.
  for (const std::string& row :
       {DebugHud::SpeedRow(), DebugHud::ModesRow(), DebugHud::DistanceRow(), DebugHud::IndoorRunRow(),
        DebugHud::ActiveModeRow(), DebugHud::BaselineRow(), std::string("Quiz 1807"), std::string("Quiz 1943"),
        std::string("build ") + DebugHud::BuildInfo(), QorTrace::Status()})
    EXPECT_TRUE(has(row)) << row;
  for (const char* n : {"1", "2", "3", "4", "5"}) EXPECT_TRUE(has(n)) << n;
  EXPECT_EQ(DebugHud::IndoorRunRow(), "IndoorRun: ikke i dette build");
  for (const auto& c : list) {
    // A row that runs out of the box fails with its own text as the message. The bottom edge gets
    // one pixel of slack, the top none.
    EXPECT_GE(c.rect.y, box.y) << (c.kind == DrawKind::Text ? std::string(c.text->RunText(*c.run)) : "shape");
    EXPECT_LE(c.rect.y + c.rect.h, box.y + box.h + 1);
  }
}

TEST_F(DebugHudTest, TheModeButtonsSelectAndTheActiveOneIsTheFilledDisc) {
  OpenWithTaps();
  Press("2");
  EXPECT_EQ(SpeedModes::Active(), 2);
  // Counting to exactly one also shows that the other four mode buttons do not use the disc
  // texture.
  int discs = 0;
  for (const auto& c : Overlay())
    if (c.kind == DrawKind::Texture && *c.name == DebugHud::DiscTexture) {
      ++discs;
      EXPECT_FLOAT_EQ(c.color.r, 0.95f);
    }
  EXPECT_EQ(discs, 1);
  Press("5");
  EXPECT_EQ(SpeedModes::Active(), 5);
  EXPECT_TRUE(hud->open);
}

TEST_F(DebugHudTest, MinusAndPlusTurnTheKeyAndTheBaselineWindow) {
  OpenWithTaps();
  // Modes are numbered from 1, so 0 can stand for "none found". The loop stops at the first mode
  // that has a key.
  int keyed = 0;
  for (int m = 1; m <= SpeedModes::Count && !keyed; ++m)
    if (SpeedModes::HasKey(m)) keyed = m;
  ASSERT_NE(keyed, 0);
  // The key buttons act on the active mode, so the mode with a key has to be selected first.
  Press(std::to_string(keyed));
  ASSERT_EQ(SpeedModes::Active(), keyed);
  // The first "-" and "+" are the key's, the second the baseline's.
  auto nth = [&](const std::string& label, int n) {
    view().Build();
    for (const auto& c : view().drawList())
      if (c.kind == DrawKind::Text && !c.object && c.text->RunText(*c.run) == label && n-- == 0)
        return Vec2{c.rect.x + c.rect.w / 2, c.rect.y + c.rect.h / 2};
    ADD_FAILURE() << label;
    return Vec2{};
  };
  const float key = SpeedModes::Key(keyed);
  Tap(nth("+", 0));
  const float up = SpeedModes::Key(keyed);
  // Only a change is asked for, not a rise, as the direction of a key's step is not fixed here.
  // The "-" that follows must undo it exactly.
  EXPECT_NE(up, key);
  Tap(nth("-", 0));
  EXPECT_FLOAT_EQ(SpeedModes::Key(keyed), key);

  const float window = SpeedModes::BaselineWindowS();
  Tap(nth("+", 1));
  EXPECT_GT(SpeedModes::BaselineWindowS(), window);
  Tap(nth("-", 1));
  EXPECT_FLOAT_EQ(SpeedModes::BaselineWindowS(), window);
  EXPECT_FLOAT_EQ(SpeedModes::Key(keyed), key);  // the baseline buttons leave the key alone
}

TEST_F(DebugHudTest, ABrokenPressOffTheButtonDoesNotClick) {
  OpenWithTaps();
  auto at = Where("Quiz 1807");
  ASSERT_TRUE(at);
  // The finger goes down 400 pixels below the label and is lifted on it. A click needs both ends
  // on the button, so the quiz must not start.
  platform::CurrentInput().TouchDown({at->x, at->y + 400});
  platform::CurrentInput().TouchUp(*at);
  EXPECT_FALSE(QuizRuntime::IsActive());
  EXPECT_TRUE(hud->open);
}

TEST_F(DebugHudTest, XClosesAndAQuizButtonClosesAndStartsTheQuizWhoseXAbortsIt) {
  test::RecordingPresenter presenter;
  // Locals are destroyed in reverse order, so this line has to stay below the presenter, also for
  // the case that an ASSERT leaves the test early.
  auto alive = std::make_shared<int>(0);  // gone before the presenter, whatever happens
  QuizRuntime::SetPresenter(&presenter, alive);
  OpenWithTaps();
  Press("X");
  EXPECT_FALSE(hud->open);
  EXPECT_FALSE(QuizRuntime::IsActive());

  OpenWithTaps();
  Press("Quiz 1943");
  EXPECT_FALSE(hud->open);
  ASSERT_TRUE(QuizRuntime::IsActive());
  // While the quiz runs only its close button is drawn, open or not.
  EXPECT_EQ(Texts(Overlay()), std::vector<std::string>{"X"});
  // Set by hand to show that the running quiz, not the closed state, is what hides the panel. With
  // one "X" on the overlay, the Press below can only reach the quiz's button.
  hud->open = true;
  EXPECT_EQ(Texts(Overlay()), std::vector<std::string>{"X"});
  Press("X");
  EXPECT_FALSE(QuizRuntime::IsActive());
  EXPECT_TRUE(hud->open);  // the abort leaves the panel as it was; it shows again
  ASSERT_FALSE(presenter.calls.empty());
  EXPECT_EQ(presenter.calls.back(), "end");  // the abort closed the quiz overlay
}

// A quiz of the chapter-end flow closed with X ends as a quiz with the answers given so far:
// whoever waits for it (the flow, with the run still open) hears of it and goes on.
TEST_F(DebugHudTest, XOnAFlowsQuizEndsItWithTheAnswersSoFarAndCallsBack) {
  test::RecordingPresenter presenter;
  auto alive = std::make_shared<int>(0);
  QuizRuntime::SetPresenter(&presenter, alive);
  // Stays empty until the callback runs, which tells "never called" apart from a call with 0
  // correct answers.
  std::optional<std::pair<int, int>> result;
  QuizRuntime::StartQuiz(test::Questions("q", 10, "story", {1}), platform::Color{}, "1807",
                         [&](int correct, int total) { result = std::make_pair(correct, total); });
  ASSERT_TRUE(QuizRuntime::IsActive());
  Press("X");
  EXPECT_FALSE(QuizRuntime::IsActive());
  ASSERT_TRUE(result) << "the flow is not left waiting";
  // No question was answered, so 0 of the 10 are correct; the total still counts the unanswered
  // ones.
  EXPECT_EQ(*result, std::make_pair(0, 10));
}

TEST_F(DebugHudTest, LogLinesAreKeptCutAndForwardedWholeToTheTrace) {
  // The trace is begun before the line is logged, so there is a session for the line to go to.
  QorTrace::MarkDebugDevice();
  QorTrace::Begin("s-1", "qor-1807", 1);
  // 206 characters, and 210 with the "[W] " that marks a warning. The panel keeps the first LogCut
  // of them, the trace all 210.
  const std::string longText = "[QOR] " + std::string(200, 'x');
  screens.world->log().Warning(longText);
  ASSERT_FALSE(hud->log().empty());
  EXPECT_EQ(hud->log().back(), ("[W] " + longText).substr(0, DebugHud::LogCut));
  EXPECT_NE(QorTrace::BatchJson(1, false, 0, 0, QorTrace::LogLinesHeld()).find("[W] " + longText), std::string::npos);

  screens.world->log().Error("first of many");
  for (std::size_t i = 0; i < DebugHud::LogKeep; ++i) screens.world->log().Info("line " + std::to_string(i));
  EXPECT_EQ(hud->log().size(), DebugHud::LogKeep);
  EXPECT_EQ(hud->log().front(), "line 0");
  EXPECT_EQ(hud->log().back(), "line " + std::to_string(DebugHud::LogKeep - 1));
}

TEST_F(DebugHudTest, TheRowsShowTheEstimatorsFiguresAndTheModeRowShrinksToFit) {
  auto& s = SpeedModes::state();
  // Slot 0 is unused because modes count from 1. The speeds are in m/s and shown in km/h: 1.25 ×
  // 3.6 = 4.5 and 10 × 3.6 = 36.0.
  s.Speed = {0, 1.25f, 2.0f, 0.5f, 3.0f, 10.0f};
  // Steps per second, shown per minute: 1.9 × 60 = 114.
  s.Cadence = 1.9f;
  s.OwnSteps = 412;
  s.AndroidCounterTotal = 400;
  s.AndroidDetectorTotal = 398;
  s.active = 3;
  EXPECT_EQ(DebugHud::ModesRow(), "1: 4.5   2: 7.2   3: 1.8   4: 10.8   5: 36.0");
  EXPECT_EQ(DebugHud::CadenceRow(false), "kadence 114/min · egne skridt 412 · tæller 400 · detektor 398");
  // The variant with `true` starts with the same text but breaks the row over more than one line.
  EXPECT_EQ(DebugHud::CadenceRow(true).find("kadence 114/min"), 0u);
  EXPECT_NE(DebugHud::CadenceRow(true).find('\n'), std::string::npos);
  EXPECT_EQ(DebugHud::ActiveModeRow().rfind("3 · " + SpeedModes::Name(3), 0), 0u);
  EXPECT_EQ(DebugHud::BaselineRow(), "Baseline-vindue 15 s frit løb");
  EXPECT_EQ(DebugHud::DistanceRow(), "Afstand måler 0 · spil 0 m");

  // At a narrow window the mode row is set smaller than the main rows beside it.
  view().SetWindow(360, 1920);
  // Opened by hand, since kCorner's x of 108 is 0.3 of a 360-pixel window and so lies right of the
  // corner area.
  hud->open = true;
  int speedPx = 0, modesPx = 0;
  for (const auto& c : Overlay())
    if (c.kind == DrawKind::Text) {
      const auto t = c.text->RunText(*c.run);
      if (t.rfind("Fart ", 0) == 0) speedPx = c.fontPx;
      if (t.rfind("1: 4.5", 0) == 0) modesPx = c.fontPx;
    }
  EXPECT_EQ(speedPx, 60);  // max(24, rnd(1.2 × 0.026 × 1920))
  EXPECT_GT(modesPx, 0);
  EXPECT_LT(modesPx, speedPx);
}

TEST(DebugHudText, RowsAndNumbers) {
  // A tenth of zero is dropped, so 2.0 gives "2", and -0.04 gives "0" without a minus sign. 1.25
  // is an exact tie in binary and goes to the even digit, "1.2".
  struct Case {
    double value;
    const char* text;
  } cases[] = {{1.25, "1.2"}, {2.0, "2"}, {0.04, "0"}, {12.36, "12.4"}, {-0.04, "0"}};
  for (const auto& c : cases) EXPECT_EQ(DebugHud::OneDecimalAtMost(c.value), c.text) << c.value;
}

TEST(DebugHudText, TheCircleTexturesAreADiscAndARing) {
  platform::Bitmap disc, ring;
  DebugHud::MakeCircle(disc, false);
  DebugHud::MakeCircle(ring, true);
  ASSERT_EQ(disc.width, DebugHud::CircleSize);
  // Four bytes per pixel, row after row, with alpha as the last one: pixel 64, 2 has its alpha at
  // (2 × width + 64) × 4 + 3.
  auto alpha = [](const platform::Bitmap& b, int x, int y) { return b.rgba[(static_cast<std::size_t>(y) * b.width + x) * 4 + 3]; };
  EXPECT_EQ(alpha(disc, 64, 64), 255);  // centre
  EXPECT_EQ(alpha(ring, 64, 64), 0);
  EXPECT_EQ(alpha(disc, 0, 0), 0);  // outside the circle
  EXPECT_EQ(alpha(ring, 0, 0), 0);
  EXPECT_EQ(alpha(ring, 64, 2), 255);  // on the rim, about 7.7 px wide
  EXPECT_EQ(alpha(ring, 64, 12), 0);
  EXPECT_EQ(alpha(disc, 64, 12), 255);
}

}  // namespace
}  // namespace qor
