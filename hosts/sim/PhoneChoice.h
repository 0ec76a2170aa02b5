#pragma once
// Which phone qor-sim stands in for: --platform android|ios decides the device facts (and so
// the speed estimator's path and the phone detector), --detector mountain registers the
// accelerometer step detector instead of the platform's own.
#include <CLI/CLI.hpp>

#include "SimHost.h"

namespace qor::sim {

// The option block of --platform and --detector.
void AddPhoneChoiceOptions(CLI::App& app, SimOptions& options);

// Registers the chosen phone detector with the system manager (for every chapter start).
void ChoosePhoneDetector(const SimOptions& options);

}  // namespace qor::sim
