#pragma once
// Real recorded walks played into the phone stand-in, and the virtual pupil's phone for the
// other runs.
#include <string>

#include "SimHost.h"

namespace qor::sim {

struct PhoneOptions {
  double walkKmh = 5;
  std::string pupilScript;  // a script file; empty: walk steadily at walkKmh
  bool noStepSensors = false;
  bool refusePermission = false;
  // The readings reach the app on the phone's callback thread, as on a phone (the desktop app);
  // off, on the main thread at the same point of each frame, which the simulator's far faster
  // than real-time runs do not wait for.
  bool sensorThread = true;
};

// Installs the virtual pupil's phone (walker, sensor service, permissions); false with a
// message on stderr when the script cannot be read.
bool InstallVirtualPupil(SimHost& host, const PhoneOptions& options);

// Prints what the virtual pupil really walked, for comparison with the tracked distance.
void ReportVirtualPupil(SimHost& host);

// Feeds a recording (CSV: time in ns, acceleration x, y, z in m/s², app steps, ground-truth
// steps, hardware step counter) to the phone as its accelerometer and step counter, runs the
// phone detector and tracking over it, and prints the own steps found against the
// ground-truth steps. Without `stepSensors` the logged counter is left out: the phone has no
// step sensors (as a browser has none), and the figures are the accelerometer's alone.
int RunReplay(SimHost& host, const std::string& file, bool stepSensors = true);

}  // namespace qor::sim
