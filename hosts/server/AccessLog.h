#pragma once
// One JSON line per answered request: time, method, path (never the query: it may carry a
// secret), status, duration in milliseconds, the client's address. No header, token or body
// is ever written. Lines from many request threads go out whole, one at a time, into the
// stream's buffer; a thread of the log's own flushes what waits every 20 ms, so a request
// thread does not wait for the write and a line of a quiet server still shows at once. The
// end flushes the rest, so a graceful stop loses no line.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace qor::server {

class AccessLog {
 public:
  // Lines go to `out` (stdout by default); nullptr writes nothing.
  explicit AccessLog(std::FILE* out = stdout);
  // Flushes what waits; `out` must still be open.
  ~AccessLog();
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;

  static std::string Line(std::string_view method, std::string_view path, int status, double ms,
                          std::string_view address, std::string_view atIso);
  void Write(std::string_view method, std::string_view path, int status, double ms, std::string_view address);
  // A plain line for the server's own messages ("[QOR] ..."), on the same stream.
  void Note(const std::string& text);

 private:
  static constexpr std::chrono::milliseconds kFlushEvery{20};
  void FlushLoop();
  std::FILE* out_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool waiting_ = false;  // lines written since the last flush
  bool stopping_ = false;
  std::thread flusher_;
};

}  // namespace qor::server
