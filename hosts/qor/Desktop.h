#pragma once
// The desktop face of the app: a world set up as in the simulator, with the authored
// screens, drawn into a phone-shaped SDL window (or, headless, by the software back end),
// with the mouse as the finger, the keys as the virtual pupil's pace and a status line.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ClassRun.h"
#include "Script.h"
#include "SdlFace.h"
#include "SimHost.h"

struct SDL_Window;
struct SDL_Renderer;

namespace qor::platform {
class SdlRenderer;
class SoftwareRenderer;
class SpriteStore;
class Text;
}

namespace qor::desktop {

struct DesktopOptions {
  bool headless = false;
  std::string script;
  std::string replay;
  int width = 540, height = 960;
  double walkKmh = 5;
  double quitAfterS = 0;    // window mode: close after this long (0: when the window closes)
  bool printStartup = false;
  bool sound = true;
  // The class server (the development stub unless an address is given) and a class to join
  // once the app has started; used when `classSetUp` is set.
  bool classSetUp = false;
  sim::ClassOptions classOptions;
};

class Desktop {
 public:
  Desktop(sim::SimOptions simOptions, DesktopOptions options);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // Runs until the window closes, the time is up or the script ends; the exit code.
  int Run();

  // One frame of the desktop: events, the frame of the world, drawing. False once it should
  // end. Called by the pump component inside every world frame, so that runs that step the
  // world themselves (a recorded walk) are drawn too.
  bool Pump();

 private:
  bool OpenWindow();
  bool SetUpWorld();
  void Events();
  void Key(const std::string& key);
  void UpdateStatus();
  void Draw();
  void NoteStartup();
  int RunScript();
  void SetUpClass();
  bool Shot(const std::string& path);
  void PrintDialogue();
  void Tap(float x, float y);
  void Drag(const ScriptCommand& c);

  sim::SimOptions simOptions_;
  DesktopOptions options_;
  std::unique_ptr<sim::SimHost> host_;
  platform::SpriteStore* sprites_ = nullptr;  // the world's
  std::unique_ptr<platform::SoftwareRenderer> software_;
  std::unique_ptr<platform::SdlRenderer> sdl_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  platform::Text* status_ = nullptr;
  double paceKmh_ = 5;
  double pausedPaceKmh_ = -1;  // the pace before space made the pupil stand still
  bool quit_ = false;
  bool startupNoted_ = false;
  InputForwarder input_;
  TextInputFollower textInput_;
  std::chrono::steady_clock::time_point processStart_;
  std::chrono::steady_clock::time_point lastFrame_;
};

}  // namespace qor::desktop
