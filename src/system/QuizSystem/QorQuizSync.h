#pragma once
// Keeps the cached quiz set of each story fresh: when gameplay starts for a pupil in a class,
// the server is asked for the story's set at most once every six hours (memory only, so the
// first start of each app run may ask again). The time of the check is taken before the
// request, so a failed check waits six hours too. One refresh runs at a time (busy); a
// server failure keeps the cached set.
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Routine.h"
#include "system/ClassSystem/UtcClock.h"

namespace qor {

class QorQuizSync {
 public:
  static constexpr double HoursBetweenChecks = 6.0;

  // Starts a refresh unless one runs, the id is empty, the pupil is not in a class, or the
  // story was checked less than six hours ago.
  static void RefreshIfStale(std::string_view storyId);
  // Asks the server for the story's set (sending the cached version) and stores a new one.
  static platform::Routine Refresh(std::string storyId);
  static bool Busy();

 private:
  struct State {
    std::map<std::string, UtcClock::Time, std::less<>> lastChecked;
    bool busy = false;
  };
  static State& state();
};

}  // namespace qor
