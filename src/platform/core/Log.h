#pragma once
// The platform log: plain lines at three levels. Lines carry their area prefix in the text
// ("[Baseline] ...", "MT: ..."). Hosts and the debug overlay subscribe to it.
#include <exception>
#include <string>
#include <string_view>

#include "platform/core/Event.h"

namespace qor::platform {

enum class LogLevel { Info, Warning, Error };

struct LogMessage {
  LogLevel level = LogLevel::Info;
  std::string text;
  double realTime = 0;  // real seconds since app start when logged
  double gameTime = 0;  // game seconds since start when logged
};

const char* LogLevelName(LogLevel level);

class Log {
 public:
  void Write(LogLevel level, std::string_view text);
  void Info(std::string_view text) { Write(LogLevel::Info, text); }
  void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
  void Error(std::string_view text) { Write(LogLevel::Error, text); }
  // The error "<what> failed: <the exception's text>", for work that threw and was stopped.
  void Failure(std::string_view what, const std::exception_ptr& error);

  [[nodiscard]] Subscription Subscribe(Event<LogMessage>::Handler h) { return messages_.Subscribe(std::move(h)); }

  // Set by the world so messages carry the clock.
  void SetTimeSource(const double* realTime, const double* gameTime) {
    realTime_ = realTime;
    gameTime_ = gameTime;
  }

 private:
  Event<LogMessage> messages_;
  const double* realTime_ = nullptr;
  const double* gameTime_ = nullptr;
};

}  // namespace qor::platform
