#pragma once
// The server's wall clock in milliseconds since the Unix epoch (UTC), and the few rules that
// depend on it.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "system/ClassSystem/UtcClock.h"

namespace qor::server {

inline std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

inline UtcClock::Time TimeOfMs(std::int64_t ms) { return UtcClock::Time(std::chrono::milliseconds(ms)); }

inline std::string Iso8601OfMs(std::int64_t ms) { return UtcClock::Iso8601(TimeOfMs(ms)); }

// An event whose end time has passed takes no more pupils; an empty or unreadable end never
// passes.
inline bool EventIsOver(std::string_view endsAt, std::int64_t nowMs) {
  if (endsAt.empty()) return false;
  const auto end = UtcClock::Parse(endsAt);
  return end && *end < TimeOfMs(nowMs);
}

}  // namespace qor::server
