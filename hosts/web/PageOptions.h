#pragma once
// What the page's address asks of the app, for tests and demonstrations; without parameters
// the app is a pupil's (the phone's own motion, sound).
//   ?pupil=walk      the simulator's virtual pupil walks, feeding the accelerometer instead of
//                    the phone's motion (no step sensors, as in a browser)
//   &kmh=5           its pace in km/h (0 to 40; 5 by default)
//   &fast=N          N world frames of 1/30 s per animation frame (1 to 1000), sound off, so
//                    a chapter ends quickly
//   &sound=0         no sound (1: sound, unless fast)
// Parameters of other names are left to others (a link's tracking tags); a value the app
// cannot use is reported in `problems` and the default stands.
#include <string>
#include <string_view>
#include <vector>

namespace qor::web {

struct PageOptions {
  bool virtualPupil = false;
  double walkKmh = 5;
  int fastFrames = 0;  // 0: one world frame per animation frame, in real time
  bool sound = true;
  std::vector<std::string> problems;
};

// Reads a location's search part ("?a=b&c=d", with or without the "?"; "%xx" and "+"
// decoded).
PageOptions ParsePageOptions(std::string_view search);

}  // namespace qor::web
