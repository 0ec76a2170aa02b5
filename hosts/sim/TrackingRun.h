#pragma once
#include "SimHost.h"

namespace qor::sim {

// Tracking only: the simulated or phone detector feeds the tracking controller for the
// configured number of seconds; prints distance and cruising speed.
int RunTracking(SimHost& host);

}  // namespace qor::sim
