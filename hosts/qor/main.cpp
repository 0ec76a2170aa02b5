// qor: the app on a desktop. A portrait window shaped like a phone, with sound, the mouse as
// the finger and a virtual pupil walking at a pace the arrow keys change; or, with
// --headless --script FILE, the same app without a window, driven by a script of touches and
// waits and rendering screenshots with the software back end as fast as the machine allows.
#include <CLI/CLI.hpp>

#include "Desktop.h"

int main(int argc, char** argv) {
  using namespace qor;
  CLI::App app{"qor: Qorvana on the desktop"};
  sim::SimOptions sim;
  sim.quiet = true;
  desktop::DesktopOptions o;
  bool verbose = false;
  app.add_flag("--headless", o.headless, "No window: run --script with the software renderer");
  app.add_option("--script", o.script, "With --headless: tap, drag, wait, shot, key and call lines")
      ->check(CLI::ExistingFile);
  app.add_option("--replay", o.replay, "Play a recorded walk (CSV) into the phone instead of the virtual pupil")
      ->check(CLI::ExistingFile);
  app.add_option("--walk", o.walkKmh, "Starting pace of the virtual pupil in km/h")->check(CLI::Range(0.0, 40.0));
  app.add_option("--width", o.width, "Window width in pixels (the height follows the phone's aspect)")
      ->check(CLI::Range(180, 4000));
  app.add_option("--quit-after", o.quitAfterS, "Close the window after this many seconds")->check(CLI::Range(0.0, 86400.0));
  app.add_flag("--print-startup", o.printStartup, "Print how long the main menu's first frame took");
  app.add_flag("--no-sound", [&o](std::int64_t) { o.sound = false; }, "Do not open the sound device");
  app.add_option("--server", o.server, "The class server (http:// or https://); without it the development stub answers");
  app.add_option("--data", sim.dataDir, "The app's data folder (default: per-user data folder)");
  app.add_option("--content", sim.contentDir, "The content root (default: installed beside qor, else the built one)");
  app.add_option("--seed", sim.seed, "Seed of the random source");
  app.add_flag("--verbose", verbose, "Print the app's log");
  CLI11_PARSE(app, argc, argv);
  sim.quiet = !verbose;
  o.height = static_cast<int>(static_cast<float>(o.width) * 1920.0f / 1080.0f + 0.5f);
  if (o.headless && o.script.empty() && !o.printStartup) {
    std::fprintf(stderr, "qor: --headless needs --script FILE\n");
    return 2;
  }
  desktop::Desktop desktop(sim, o);
  return desktop.Run();
}
