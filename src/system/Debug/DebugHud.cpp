/*
 * Draws the developer panel and runs its buttons from one layout routine, Gui, which Draw calls in
 * a repaint pass and Release in a release pass. OnEnable connects the panel to the log, the
 * pointer and the view's overlay, and OnDisable takes those connections down. Presses in the
 * corner are counted and toggle `open`, and Gui uses that flag and the quiz state to choose what
 * appears. The text rows read other systems inside try blocks, so a reading that throws shows a
 * question mark and the rest of the panel still draws.
 */
#include "system/Debug/DebugHud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>

#include "platform/assets/AssetStore.h"
#include "platform/core/World.h"
#include "platform/scene/GameObject.h"
#include "platform/services/DeviceInfo.h"
#include "platform/ui/Input.h"
#include "platform/ui/Sprites.h"
#include "system/ClassSystem/QorInput.h"
#include "system/ClassSystem/QorRun.h"
#include "system/ClassSystem/QorSessionFlow.h"
#include "system/ClassSystem/QorTrace.h"
#include "system/ClassSystem/QorTraceLogFeed.h"
#include "system/EventSystem/EventSystem.h"
#include "system/GUI/GUIManager.h"
#include "system/QuizSystem/QuizCatalog.h"
#include "system/QuizSystem/QuizRuntime.h"
#include "system/TrackingSystem/IndoorRun.h"
#include "system/TrackingSystem/MotionDetectors/PedometerAndroidMotionDetector.h"
#include "system/TrackingSystem/SpeedModes.h"

namespace qor {

using platform::Color;
using platform::Rect;
using platform::TextAlign;
using platform::TextVAlign;
using platform::Vec2;
using platform::World;

namespace {

// State shared by the static methods, reached through the current World. The hud pointer does not
// own the component; OnDestroy clears it.
struct Slot {
  DebugHud* hud = nullptr;
  bool bootstrapped = false;
  std::string buildInfo;
  bool buildInfoMade = false;
};

Slot& slot() { return World::Current().Static<Slot>(); }

// Under the default rounding mode, halves go to the even neighbour: 34.5 gives 34 and 35.5 gives
// 36.
float Rnd(double v) { return static_cast<float>(std::nearbyint(v)); }

// Infinity and NaN become "?". snprintf bounds the text to the buffer, so a huge value is cut, not
// written past the end.
std::string Fixed(double value, int decimals) {
  if (!std::isfinite(value)) return "?";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

std::string Trim(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// The panel's sizes for a window, in pixels.
struct Metrics {
  // Members are initialised in this order, and B, C, A and button are computed from c, f, h and b,
  // so those four must stay ahead of them. For H = 1920: c = 60, f = 23, h = 16, b = 53.76, then B
  // = 60, C = 34, A = 16 and button = 80.64.
  float W, H, c, f, h, b, B, C, A, button;
  Metrics(int width, int height)
      : W(static_cast<float>(width)),
        H(static_cast<float>(height)),
        c(Rnd(1.2 * 0.026 * H)),
        f(Rnd(0.012 * H)),
        h(Rnd(0.0085 * H)),
        b(std::max(34.0f, 0.028f * H)),
        B(std::max(24.0f, c)),
        C(Rnd(1.5 * std::max(12.0f, f))),
        A(std::max(10.0f, h)),
        button(1.5f * b) {}
};

const Color kWhite{1, 1, 1, 1};
const Color kGrey{0.85f, 0.85f, 0.85f, 1};
const Color kBlack{0, 0, 0, 1};
const Color kOrange{0.95f, 0.55f, 0.15f, 1};
const Color kPanel{0.07f, 0.08f, 0.11f, 1};  // opaque: the software back end fills it by rows
const Color kButton{0.25f, 0.27f, 0.33f, 1};

// Font sizes are whole pixels and at least 1, even for a tiny window.
int Px(float v) { return std::max(1, static_cast<int>(std::lround(v))); }

}  // namespace

// The flag stays set after the panel is destroyed, so a later call does not create a second one;
// Instance() then returns null.
void DebugHud::Bootstrap() {
  auto& s = slot();
  if (s.bootstrapped) return;
  s.bootstrapped = true;
  auto& o = World::Current().scene().CreateObject(ObjectName);
  o.SetDontDestroyOnLoad();
  s.hud = &o.AddComponent<DebugHud>();
}

DebugHud* DebugHud::Instance() { return slot().hud; }

// The first asset root with a readable file wins, even if its text trims to nothing. The result,
// fallback included, is kept for the life of the slot, so a file that appears later is not picked
// up.
const std::string& DebugHud::BuildInfo() {
  auto& s = slot();
  if (s.buildInfoMade) return s.buildInfo;
  s.buildInfoMade = true;
  auto& w = World::Current();
  if (auto* assets = w.services().Find<platform::AssetStore>())
    for (const auto& root : assets->roots()) {
      std::ifstream in(root / "build_info.txt", std::ios::binary);
      if (!in) continue;
      std::ostringstream text;
      text << in.rdbuf();
      s.buildInfo = Trim(text.str());
      return s.buildInfo;
    }
  const auto* device = w.services().Find<platform::DeviceInfo>();
  const std::string version = device ? device->appVersion : "?";
  const std::string id = device ? device->buildId.substr(0, 8) : "?";
  s.buildInfo = version + " (guid " + id + ")";
  return s.buildInfo;
}

// Called from a button inside Gui, so nothing may escape: an exception would leave Release before
// ui_.End(). The fallback name is used when the story has no name or an empty one.
void DebugHud::StartQuizSafe(int storyID, const std::string& fallbackName) {
  try {
    const std::string* name = GUIManager::GetStoryName(storyID);
    std::string label = name && !name->empty() ? *name : fallbackName;
    auto questions =
        QuizCatalog::ForStory(QorSessionFlow::StoryId(storyID), storyID, GUIManager::GetChapterIDInFocus() + 1);
    QuizRuntime::StartQuiz(std::move(questions), GUIManager::GetStoryColor(storyID), std::move(label));
  } catch (const std::exception& e) {
    World::Current().log().Error(std::string("[Quiz] Kunne ikke starte.\n") + e.what());
  } catch (...) {
    World::Current().log().Error("[Quiz] Kunne ikke starte.\n");
  }
}

// Fills the bitmap with opaque white, then writes the shape into the alpha byte alone, so Gui can
// tint the same texture white or orange.
void DebugHud::MakeCircle(platform::Bitmap& out, bool ring) {
  const int n = CircleSize;
  out.width = out.height = n;
  out.rgba.assign(static_cast<std::size_t>(n) * n * 4, 255);
  const float radius = static_cast<float>(n) * 0.5f;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Distances run from pixel centres, hence the half pixel. With size 128 the radius is 64,
      // and a centre 63.5 away gets alpha 0.5, which gives a one-pixel soft edge.
      const float dx = static_cast<float>(x) + 0.5f - radius, dy = static_cast<float>(y) + 0.5f - radius;
      const float dist = std::sqrt(dx * dx + dy * dy);
      float a = std::clamp(radius - dist, 0.0f, 1.0f);
      // Cuts out the middle. At size 128 the band is 7.68 pixels: alpha is 0 up to distance 56.32,
      // full from 57.32 to 63, and back to 0 at 64.
      if (ring) a *= std::clamp(0.06f * static_cast<float>(n) - radius + dist, 0.0f, 1.0f);
      out.rgba[(static_cast<std::size_t>(y) * n + x) * 4 + 3] = static_cast<std::uint8_t>(std::lround(a * 255));
    }
  ++out.version;
}

void DebugHud::PutTextures(platform::SpriteStore& sprites) {
  MakeCircle(sprites.Put(DiscTexture, CircleSize, CircleSize), false);
  MakeCircle(sprites.Put(RingTexture, CircleSize, CircleSize), true);
}

// All three callbacks capture `this`, so each needs its counterpart in OnDisable. Window size is
// read at the time of each event, which keeps hit areas right after a resize.
void DebugHud::OnEnable() {
  logSubscription_ = world().log().Subscribe([this](const void*, const platform::LogMessage& m) { Capture(m); });
  auto& view = platform::CurrentView();
  pointerSubscription_ = platform::CurrentInput().pointer.Subscribe(
      [this, &view](const void*, const platform::PointerEventArgs& e) {
        if (e.phase == platform::PointerPhase::Down)
          Press(e.position, static_cast<float>(world().clock().realtimeSinceStartup), view.width(), view.height());
        else if (e.phase == platform::PointerPhase::Up)
          Release(e.position, view.width(), view.height());
      });
  view.SetOverlay([this](platform::View& v, std::vector<platform::DrawCmd>& out) {
    Draw(out, v.fonts(), v.width(), v.height());
  });
}

void DebugHud::OnDisable() {
  logSubscription_.Reset();
  pointerSubscription_.Reset();
  platform::CurrentView().SetOverlay(nullptr);
}

// The slot is cleared only by the instance it names, so destroying another DebugHud leaves the
// registered one in place.
void DebugHud::OnDestroy() {
  if (slot().hud == this) slot().hud = nullptr;
}

// Keeps a short copy for the panel's own log and forwards the uncut message to the trace. LogCut
// counts bytes and includes the level mark, so an error keeps at most 156 bytes of its text. The
// oldest lines drop out first.
void DebugHud::Capture(const platform::LogMessage& message) {
  const char* mark = message.level == platform::LogLevel::Error     ? "[E] "
                     : message.level == platform::LogLevel::Warning ? "[W] "
                                                                    : "";
  std::string line = mark + message.text;
  if (line.size() > LogCut) line.resize(LogCut);
  log_.push_back(std::move(line));
  while (log_.size() > LogKeep) log_.pop_front();
  QorTraceLogFeed::Forward(message);
}

// Marks the device on opening only; closing returns before that.
void DebugHud::Toggle() {
  open = !open;
  if (!open) return;
  try {
    QorTrace::MarkDebugDevice();
  } catch (...) {
    // The mark is a convenience of the trace; the panel opens regardless.
  }
}

// The layer hears of each press before the corner test, since the matching Release needs it for
// the buttons. In a 1080 x 1920 window the corner spans x from 21.6 to 259.2 and y from 57.6 to
// 288. A press elsewhere leaves the tap count as it is.
void DebugHud::Press(Vec2 point, float now, int width, int height) {
  ui_.Press(point);
  const Metrics m(width, height);
  // A touch that puts the focus in a text field is typing, not a corner tap.
  const bool corner = !QorInput::IsTyping() && point.x >= 0.02f * m.W && point.x < 0.24f * m.W && point.y >= 0.03f * m.H && point.y < 0.15f * m.H;
  if (!corner) return;
  // A late tap starts a new series and counts as its first. Taps at 0, 1, 2 and 6 s leave the
  // count at 1, because the 4 s gap exceeds TapGapS.
  if (now - lastTapTime > TapGapS) cornerTaps = 0;
  ++cornerTaps;
  lastTapTime = now;
  if (cornerTaps >= TapsToToggle) {
    cornerTaps = 0;
    Toggle();
  }
}

// Runs the same layout as Draw, so a button answers at the place where it is drawn. Actions in Gui
// happen during this pass.
void DebugHud::Release(Vec2 point, int width, int height) {
  ui_.BeginRelease(point);
  Gui(width, height);
  ui_.End();
}

void DebugHud::Draw(std::vector<platform::DrawCmd>& out, platform::FontLibrary& fonts, int width, int height) {
  ui_.BeginRepaint(out, fonts);
  Gui(width, height);
  ui_.End();
}

// Rounds to one decimal first, then drops ".0": 3.04 gives "3", 3.16 gives "3.2". A small negative
// such as -0.04 passes through "-0.0" and "-0" and ends as "0".
std::string DebugHud::OneDecimalAtMost(double value) {
  std::string s = Fixed(value, 1);
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  if (s == "-0") s = "0";
  return s;
}

// The factor 3.6 turns metres per second into km/h, so 2.5 shows as 9.0. If either reading throws,
// the whole row falls back.
std::string DebugHud::SpeedRow() {
  try {
    return "Fart " + Fixed(EventSystem::GetCurrentSpeed() * 3.6, 1) + "    baseline " +
           Fixed(EventSystem::GetLatestCruisingSpeed() * 3.6, 1) + " km/t";
  } catch (...) {
    return "Fart ?";
  }
}

std::string DebugHud::ModesRow() {
  try {
    std::string out;
    for (int mode = 1; mode <= SpeedModes::Count; ++mode) {
      if (mode > 1) out += "   ";
      out += std::to_string(mode) + ": " + Fixed(SpeedModes::SpeedOf(mode) * 3.6, 1);
    }
    return out;
  } catch (...) {
    return "settings ?";
  }
}

// Each distance has its own try block, so one failing source still leaves the other's number:
// "Afstand måler 12 · spil ? m".
std::string DebugHud::DistanceRow() {
  std::string detector = "?", run = "?";
  try {
    detector = Fixed(PedometerAndroidMotionDetector::RunMetres(), 0);
  } catch (...) {
  }
  try {
    run = Fixed(QorRun::DistanceM(), 0);
  } catch (...) {
  }
  return "Afstand måler " + detector + " · spil " + run + " m";
}

// Cadence is multiplied by 60 to read per minute: 2.5 shows as 150. The sensor status adds a
// second line, for which Gui reserves double height under the same flag.
std::string DebugHud::CadenceRow(bool withSensorStatus) {
  try {
    std::string out = "kadence " + Fixed(SpeedModes::Cadence() * 60, 0) + "/min · egne skridt " +
                      std::to_string(SpeedModes::OwnSteps()) + " · tæller " +
                      std::to_string(SpeedModes::AndroidCounterTotal()) + " · detektor " +
                      std::to_string(SpeedModes::AndroidDetectorTotal());
    if (withSensorStatus) out += "\n" + PedometerAndroidMotionDetector::SensorStatus();
    return out;
  } catch (...) {
    return "kadence ?";
  }
}

// The speed part is left out unless it is above zero.
std::string DebugHud::IndoorRunRow() {
  if (!IndoorRun::Compiled) return "IndoorRun: ikke i dette build";
  try {
    const auto& v = IndoorRun::values();
    std::string out = "IndoorRun: " + v.State + " · " + Fixed(v.DistanceM, 0) + " m";
    if (v.SpeedMps > 0) out += " · " + Fixed(v.SpeedMps * 3.6, 1) + " km/t";
    return out + " · " + std::to_string(v.Deliveries) + " leveringer";
  } catch (...) {
    return "IndoorRun: ?";
  }
}

// The key's name and unit are fetched with at(), so a mode beyond those tables throws and the row
// becomes "?".
std::string DebugHud::ActiveModeRow() {
  try {
    const int mode = SpeedModes::Active();
    const auto& s = SpeedModes::state();
    std::string out = std::to_string(mode) + " · " + SpeedModes::Name(mode);
    if (SpeedModes::HasKey(mode))
      out += " · " + s.KeyNames.at(static_cast<std::size_t>(mode)) + " " + OneDecimalAtMost(SpeedModes::Key(mode)) +
             " " + s.KeyUnits.at(static_cast<std::size_t>(mode));
    return out;
  } catch (...) {
    return "?";
  }
}

std::string DebugHud::BaselineRow() {
  try {
    return "Baseline-vindue " + Fixed(SpeedModes::BaselineWindowS(), 0) + " s frit løb";
  } catch (...) {
    return "Baseline-vindue ?";
  }
}

// Lays out and handles everything for one pass. A running quiz comes first, then the closed state,
// then the full panel; the first two return early. In the panel, y moves down by the height of
// each row, so adding or resizing a row shifts all below it.
void DebugHud::Gui(int width, int height) {
  const Metrics m(width, height);
  auto& ui = ui_;
  // If the quiz state cannot be read, it counts as no quiz and the panel stays reachable.
  bool quiz = false;
  try {
    quiz = QuizRuntime::IsActive();
  } catch (...) {
  }
  if (quiz) {
    const Rect r{m.W - 2.6f * m.b, 0.06f * m.H, 2 * m.b, 1.6f * m.b};
    if (ui.Button(r, "X", Px(2 * std::max(12.0f, m.f)), kWhite, kButton)) {
      // Ends the quiz with the answers given so far, so a chapter-end flow waiting for it goes on.
      QuizRuntime::EndNow();
    }
    return;
  }
  if (!open) {
    const float side = 1.8f * m.b;
    ui.Label({0.06f * m.W, 0.05f * m.H, side, side}, "•", Px(Rnd(1.2 * m.b)), {1, 1, 1, 0.3f}, TextAlign::Center,
             TextVAlign::Middle);
    return;
  }
  const bool android = SpeedModes::IsAndroid();
  const float areaW = m.W - 36;
  // The disc size is capped so that five fit beside each other with gaps. For 1080 x 1920, areaW
  // is 1044 and d is min(129.02, 194.8) = 129.02, which makes the gap below 66.48.
  const float d = std::min(2.4f * m.b, areaW / 5 - 14);
  // Must match the rows laid out below: three of size B, two of size C plus one more on Android,
  // the discs, three button rows and two small lines. A new row needs its height added here too.
  const float boxH = 60 + 16 + 3 * 1.6f * m.B + 2 * 1.6f * m.C + (android ? 1.6f * m.C : 0) + d + 3 * m.button +
                     3.2f * m.A;
  ui.Box({8, 0.07f * m.H, m.W - 16, boxH}, kPanel, 14);
  const float x = 18;
  float y = 0.07f * m.H + 8;
  const int B = Px(m.B), C = Px(m.C), A = Px(m.A);

  // Rows 1 to 5: the measurements.
  row_ = SpeedRow();
  ui.Label({x, y, areaW, 1.6f * m.B}, row_, B, kWhite);
  y += 1.6f * m.B;
  row_ = ModesRow();
  // Shrinks the font as the row grows: 47 characters across 1044 pixels give 40, below a B of 60.
  // Counting at least 10 characters bounds the size for short rows, and min keeps it from
  // exceeding B.
  const float fit = Rnd(areaW / (static_cast<float>(std::max<std::size_t>(10, row_.size())) * 0.56f));
  ui.Label({x, y, areaW, 1.6f * m.B}, row_, Px(std::min(m.B, fit)), kWhite);
  y += 1.6f * m.B;
  row_ = DistanceRow();
  ui.Label({x, y, areaW, 1.6f * m.B}, row_, B, kWhite);
  y += 1.6f * m.B;
  row_ = CadenceRow(android);
  const float cadenceH = (android ? 2 : 1) * 1.6f * m.C;
  ui.Label({x, y, areaW, cadenceH}, row_, C, kWhite);
  y += cadenceH;
  row_ = IndoorRunRow();
  ui.Label({x, y, areaW, 1.6f * m.C}, row_, C, kWhite);
  y += 1.6f * m.C;

  // Row 6: the five mode buttons.
  int active = 0;
  try {
    active = SpeedModes::Active();
  } catch (...) {
  }
  const float gap = (areaW - 5 * d) / 6;
  static const std::string kDisc = DiscTexture, kRing = RingTexture;
  // Indexed with mode - 1, so SpeedModes::Count must not exceed the entries here.
  static const char* const kNumbers[] = {"1", "2", "3", "4", "5"};
  for (int mode = 1; mode <= SpeedModes::Count; ++mode) {
    const Rect r{x + gap + static_cast<float>(mode - 1) * (d + gap), y, d, d};
    const bool on = mode == active;
    ui.Texture(r, on ? kDisc : kRing, on ? kOrange : kWhite);
    ui.Label(r, kNumbers[mode - 1], C, on ? kBlack : kWhite, TextAlign::Center, TextVAlign::Middle);
    if (ui.Clicked(r)) SpeedModes::Select(mode);
  }
  y += d;

  // Rows 7 and 8: the active mode's key and the baseline window, each with - and +.
  const float small = 1.4f * m.b;
  const Rect minus{x + areaW - 2 * small - 10, y, small, m.button}, plus{x + areaW - small, y, small, m.button};
  row_ = ActiveModeRow();
  ui.Label({x, y, areaW - 2 * small - 20, m.button}, row_, C, kWhite, TextAlign::Left, TextVAlign::Middle);
  // Checks the mode before HasKey, so the key functions are not called with the 0 that marks a
  // failed reading.
  if (active > 0 && SpeedModes::HasKey(active)) {
    if (ui.Button(minus, "-", C, kWhite, kButton)) SpeedModes::TurnKey(active, -1);
    if (ui.Button(plus, "+", C, kWhite, kButton)) SpeedModes::TurnKey(active, +1);
  }
  y += m.button;
  const Rect minus2{minus.x, y, small, m.button}, plus2{plus.x, y, small, m.button};
  row_ = BaselineRow();
  ui.Label({x, y, areaW - 2 * small - 20, m.button}, row_, C, kWhite, TextAlign::Left, TextVAlign::Middle);
  if (ui.Button(minus2, "-", C, kWhite, kButton)) SpeedModes::TurnBaseline(-1);
  if (ui.Button(plus2, "+", C, kWhite, kButton)) SpeedModes::TurnBaseline(+1);
  y += m.button;

  // Row 9: the quiz starts and the close button.
  const float third = (areaW - 20) / 3;
  if (ui.Button({x, y + 4, third, m.button - 8}, "Quiz 1807", C, kWhite, kButton)) {
    // Closed before the start, so the panel is also gone when StartQuizSafe fails and merely logs.
    // The rest of this pass still runs to the end.
    open = false;
    StartQuizSafe(0, "1807");
  }
  if (ui.Button({x + third + 10, y + 4, third, m.button - 8}, "Quiz 1943", C, kWhite, kButton)) {
    open = false;
    StartQuizSafe(1, "1943");
  }
  if (ui.Button({x + 2 * (third + 10), y + 4, third, m.button - 8}, "X", C, kWhite, kButton)) open = false;
  y += m.button;

  // Rows 10 and 11: the build and the trace.
  row_ = "build " + BuildInfo();
  ui.Label({x, y, areaW, 1.6f * m.A}, row_, A, kGrey);
  y += 1.6f * m.A;
  try {
    row_ = QorTrace::Status();
  } catch (...) {
    row_ = "log: ?";
  }
  ui.Label({x, y, areaW, 1.6f * m.A}, row_, A, kGrey);
}

}  // namespace qor
