#pragma once
// The two flags of the automatic pause as the rest of the app reads them: whether the
// automatic pause holds the chapter and whether the pupil paused it by hand. Tracking, the
// speed estimator and the run totals ask here instead of including the automatic pause, so
// the measurement side does not include the app frame that drives it.
//
// The automatic pause attaches its own two fields when it is created; they are read while it
// lives. With none alive (before the first chapter, between chapters) both read false. One
// automatic pause exists at a time; the one created last is the one read.
#include <memory>

namespace qor {

class PauseQuery {
 public:
  static bool IsPaused();
  static bool IsManuallyPaused();
  static bool IsGameplayPaused() { return IsPaused() || IsManuallyPaused(); }

  // Called by the automatic pause at its creation: its flags live at `paused` and
  // `manuallyPaused` for as long as `alive` has not expired.
  static void Attach(const bool* paused, const bool* manuallyPaused, std::weak_ptr<void> alive);
};

}  // namespace qor
