#pragma once
// The hidden developer panel over every screen. Five taps in the top-left corner, each within
// 3 s of the one before, open it (and mark the phone as a debug phone in the trace); five more,
// or its own buttons, close it. Open, it shows the live speed, the five speed-mode estimates,
// distances, step counts and sensor status, selects a speed mode and turns its tuning key and
// the baseline window, starts the quiz of either story without playing a chapter, and shows
// the build and the trace status. While a quiz runs it shows only a close button that aborts
// the quiz; closed, a faint dot marks the corner.
//
// It is drawn with the immediate layer over the view's draw list each time the screen is
// built, and its buttons answer the finger's release. While enabled it also collects every
// log line of the app: the last LogKeep, cut to LogCut characters, stay here; each whole
// line, tokens masked, goes to the diagnostic trace.
#include <deque>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Log.h"
#include "platform/scene/Component.h"
#include "platform/ui/Immediate.h"

namespace qor::platform {
class SpriteStore;
struct Bitmap;
}  // namespace qor::platform

namespace qor {

class DebugHud : public platform::Component {
 public:
  static constexpr const char* ObjectName = "DebugHud";
  static constexpr std::size_t LogKeep = 120;
  static constexpr std::size_t LogCut = 160;
  static constexpr int TapsToToggle = 5;
  static constexpr float TapGapS = 3.0f;
  static constexpr int CircleSize = 128;
  static constexpr const char* DiscTexture = "DebugHud/disc";
  static constexpr const char* RingTexture = "DebugHud/ring";

  // Once at app load: the panel's object, kept across scene changes. Later calls do nothing.
  static void Bootstrap();
  static DebugHud* Instance();
  // The trimmed "build_info" text of the content, or the app version and the build's id.
  static const std::string& BuildInfo();
  // Starts the quiz of story `storyID` for the chapter in focus; failures are logged.
  static void StartQuizSafe(int storyID, const std::string& fallbackName);
  // The two circle textures of the mode buttons, put into a host's sprite store.
  static void PutTextures(platform::SpriteStore& sprites);
  static void MakeCircle(platform::Bitmap& out, bool ring);

  // A finger going down at `point` (window pixels, from the top left) at `now` unscaled
  // seconds, in a window of `width` x `height`.
  void Press(platform::Vec2 point, float now, int width, int height);
  // The finger coming up: the buttons answer.
  void Release(platform::Vec2 point, int width, int height);
  // Appends the panel (or the dot, or the quiz's close button) to a draw list.
  void Draw(std::vector<platform::DrawCmd>& out, platform::FontLibrary& fonts, int width, int height);
  void Capture(const platform::LogMessage& message);

  bool open = false;
  int cornerTaps = 0;
  float lastTapTime = -10;
  const std::deque<std::string>& log() const { return log_; }

  // The panel's text rows, as drawn.
  static std::string SpeedRow();
  static std::string ModesRow();
  static std::string DistanceRow();
  static std::string CadenceRow(bool withSensorStatus);
  static std::string IndoorRunRow();
  static std::string ActiveModeRow();
  static std::string BaselineRow();
  // "0.#": at most one decimal, none when it is zero.
  static std::string OneDecimalAtMost(double value);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  // The rows and buttons, in the repaint or the release pass of `ui_`.
  void Gui(int width, int height);
  void Toggle();

  platform::ImmediateLayer ui_;
  std::deque<std::string> log_;
  platform::Subscription logSubscription_, pointerSubscription_;
  std::string row_;  // scratch text of the row being drawn
};

}  // namespace qor
