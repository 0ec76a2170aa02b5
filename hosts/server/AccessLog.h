#pragma once
// One JSON line per answered request: time, method, path (never the query: it may carry a
// secret), status, duration in milliseconds, the client's address. No header, token or body
// is ever written. Lines from many request threads go out whole, one at a time; under load
// they are flushed at most every 50 ms.
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace qor::server {

class AccessLog {
 public:
  // Lines go to `out` (stdout by default); nullptr writes nothing.
  explicit AccessLog(std::FILE* out = stdout) : out_(out) {}
  ~AccessLog();
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;

  static std::string Line(std::string_view method, std::string_view path, int status, double ms,
                          std::string_view address, std::string_view atIso);
  void Write(std::string_view method, std::string_view path, int status, double ms, std::string_view address);
  // A plain line for the server's own messages ("[QOR] ..."), on the same stream.
  void Note(const std::string& text);

 private:
  static constexpr std::chrono::milliseconds kFlushEvery{50};
  std::FILE* out_;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point lastFlush_{};
};

}  // namespace qor::server
