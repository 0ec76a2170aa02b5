/*
 * Stamps log lines with the current clocks and hands them to subscribers before Write returns,
 * keeping no copy. Failure turns a caught exception into text and takes the same path through
 * Error.
 */
#include "platform/core/Log.h"

namespace qor::platform {

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "info";
}

void Log::Write(LogLevel level, std::string_view text) {
  if (!messages_.HasSubscribers()) return;
  LogMessage m;
  m.level = level;
  m.text = std::string(text);
  m.realTime = realTime_ ? *realTime_ : 0;
  m.gameTime = gameTime_ ? *gameTime_ : 0;
  messages_.Raise(this, m);
}

void Log::Failure(std::string_view what, const std::exception_ptr& error) {
  std::string text(what);
  text += " failed: ";
  try {
    // Rethrowing gives access to the exception's type; a null pointer skips the throw and reads
    // "no exception".
    if (error) std::rethrow_exception(error);
    text += "no exception";
  } catch (const std::exception& e) {
    text += e.what();
  } catch (...) {
    text += "an exception that is not a std::exception";
  }
  Error(text);
}

}  // namespace qor::platform
