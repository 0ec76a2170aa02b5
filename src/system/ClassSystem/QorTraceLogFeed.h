#pragma once
// The log feed of the diagnostic trace: hands a log line, marked "[E] " (error) or "[W] "
// (warning) in front, to QorTrace::LogLine, which keeps it only while a run is traced on a
// marked debug phone. A line never carries a token: the participant token of the class, and
// whatever follows "Bearer ", are masked as "[token]" before the line is kept.
//
// The debug overlay collects every log line of the app from its bootstrap on and feeds each
// one through here.
#include <string>
#include <string_view>

#include "platform/core/Log.h"

namespace qor {

class QorTraceLogFeed {
 public:
  // A line logged while another is forwarded (a log line of the trace itself) is dropped.
  static void Forward(const platform::LogMessage& message);
  // The line as the trace keeps it: its level's mark, then the text with tokens masked.
  static std::string TraceText(const platform::LogMessage& message, std::string_view participantToken);
  static std::string Redacted(std::string text, std::string_view participantToken);

 private:
  struct State {
    bool forwarding = false;
  };
};

}  // namespace qor
