#pragma once
// Whether the pupil is typing: a text field of the interface has the keyboard focus. The
// desktop's keys for the virtual pupil, the touch recogniser and the debug overlay's corner
// taps stay quiet while it is true, so typing a name never steers the app.
namespace qor {

struct QorInput {
  static bool IsTyping();
};

}  // namespace qor
