#pragma once
// The log hook of the diagnostic trace: a subscription on the world's log that hands every
// line, marked "[E] " (error) or "[W] " (warning) in front, to QorTrace::LogLine, which keeps
// it only while a run is traced on a marked debug phone. A line never carries a token: the
// participant token of the class, and whatever follows "Bearer ", are masked as "[token]"
// before the line is kept.
//
// Attached once per world when the first run is traced; the debug overlay shows its own copy
// of the last lines and does not forward them a second time.
// PENDING: DebugHud.Bootstrap (the overlay's 120-line log view subscribes beside this hook)
#include <string>
#include <string_view>

#include "platform/core/Event.h"
#include "platform/core/Log.h"

namespace qor {

class QorTraceLogFeed {
 public:
  static void Attach();
  static bool Attached();
  // The line as the trace keeps it: its level's mark, then the text with tokens masked.
  static std::string TraceText(const platform::LogMessage& message, std::string_view participantToken);
  static std::string Redacted(std::string text, std::string_view participantToken);

 private:
  struct State {
    platform::Subscription subscription;
    bool forwarding = false;  // a line logged while one is forwarded is not forwarded again
  };
  static void Forward(const platform::LogMessage& message);
};

}  // namespace qor
