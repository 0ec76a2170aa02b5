/*
 * Defines the pause states and the small event arguments that carry a state or cruising flag.
 */
#pragma once
#include <cstdint>

namespace qor {

enum class PauseState : std::int32_t { Paused = 0, Resumed = 1, Stopped = 2, Premature = 3 };

struct EventSignalStateEventArgs {
  qor::PauseState PauseState = PauseState::Paused;
};

struct CruisingEnablerEventArgs {
  bool CruisingState = false;
};

}  // namespace qor
