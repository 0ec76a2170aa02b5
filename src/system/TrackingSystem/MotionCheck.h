#pragma once
// Whether the phone counts the pupil's steps. The watchdog rides on the app's background
// runner and watches each result run: when the app's own accelerometer steps (which need no
// permission) show that the pupil is clearly moving, yet the run has counted almost no
// distance for a while, it asks the pupil once per run whether to open the phone's settings
// page of the app, where the step permission is granted. A run that counts its distance is
// settled for good; a pause restarts the wait. MotionCheck holds the two help texts, the
// opening of the settings page, and the start of a chapter after an optional delay.
#include <functional>
#include <string>

#include "platform/scene/Component.h"

namespace qor {

class MotionCheck {
 public:
  static const char* const AndroidHelp;
  static const char* const IosHelp;
  static constexpr const char* Title = "Dine skridt tælles ikke";
  // The app-details settings page of this app, as the Java bridge starts it: the intent's
  // action and data, and the flag that starts it in a new task.
  static constexpr const char* PackageId = "dk.qorvana.app";
  static constexpr const char* SettingsAction = "android.settings.APPLICATION_DETAILS_SETTINGS";
  static constexpr int NewTaskFlag = 0x10000000;

  // Calls start after `delay` seconds of real time on the background runner; with no delay
  // at once, in this frame.
  static void BeforeChapterStart(std::function<void()> start, float delay);
  // The settings page of the app: the intent on Android, the app's settings link elsewhere,
  // handed to the phone's opener. False when there is no opener or it refused.
  static bool OpenSettings();
  // The intent in its URI form ("package:<id>#Intent;action=…;launchFlags=0x10000000;end").
  static std::string SettingsIntentUri();
  // No native motion-authorisation status exists in this build.
  static int IosMotionStatus() { return -1; }
  // Puts the watchdog on the background runner (once).
  static void AddWatchdog();
};

class MotionWatchdog : public platform::Component {
 public:
  static constexpr double GraceSeconds = 45;
  static constexpr int MinOwnSteps = 40;
  static constexpr double MinMetres = 5;

  std::string runId;
  int stepsAtStart = 0;
  double movingSince = -1;
  bool warned = false;
  // The prompt was asked for but another prompt stood open; it is asked again each frame.
  bool promptWaiting = false;

  static int SafeOwnSteps();

 protected:
  void Update() override;

 private:
  void Warn(int ownSteps);
  void AskPupil();
};

}  // namespace qor
