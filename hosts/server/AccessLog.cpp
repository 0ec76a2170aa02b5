/*
 * Formats answered requests as JSON lines and appends them to a C stream that several threads
 * share. Write builds the text with Line before it takes the mutex, then marks it as waiting;
 * FlushLoop, on its own thread, pushes marked lines out. Note takes the same mutex but flushes at
 * once. With a null stream no thread starts, and Write, Note and the destructor return early.
 */
#include "AccessLog.h"

#include <chrono>

#include "ServerTime.h"

namespace qor::server {

namespace {

// Appends `text` as a JSON string; a byte that is not printable ASCII is written as \u00XX
// (paths are percent-encoded, so that only happens to a malformed request).
void Quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : text) {
    // Plain char may be signed; without the cast a byte from 0x80 up could be negative and index
    // outside kHex.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c >= 0x7F) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  out += '"';
}

}  // namespace

std::string AccessLog::Line(std::string_view method, std::string_view path, int status, double ms,
                            std::string_view address, std::string_view atIso) {
  std::string line;
  line.reserve(128);
  line += "{\"at\":";
  Quoted(line, atIso);
  line += ",\"method\":";
  Quoted(line, method);
  line += ",\"path\":";
  Quoted(line, path.substr(0, path.find('?')));
  line += ",\"status\":" + std::to_string(status) + ",\"ms\":";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", ms < 0 ? 0.0 : ms);
  line += buf;
  line += ",\"addr\":";
  Quoted(line, address);
  line += '}';
  return line;
}

void AccessLog::Write(std::string_view method, std::string_view path, int status, double ms,
                      std::string_view address) {
  if (!out_) return;
  std::string line = Line(method, path, status, ms, address, Iso8601OfMs(NowMs()));
  line += '\n';
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), out_);
  waiting_ = true;
}

AccessLog::AccessLog(std::FILE* out) : out_(out) {
  if (out_) flusher_ = std::thread([this] { FlushLoop(); });
}

AccessLog::~AccessLog() {
  if (!out_) return;
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that the flusher cannot miss it between testing the flag and going to
    // sleep.
    stopping_ = true;
  }
  wake_.notify_all();
  flusher_.join();
  std::fflush(out_);
}

void AccessLog::FlushLoop() {
  std::unique_lock lock(mutex_);
  // The wait releases the mutex while it sleeps. It yields false on a timeout, which runs the
  // body, and true once stopping_ is set; the destructor then does the last flush after the join.
  while (!wake_.wait_for(lock, kFlushEvery, [this] { return stopping_; })) {
    if (!waiting_) continue;
    std::fflush(out_);
    waiting_ = false;
  }
}

void AccessLog::Note(const std::string& text) {
  if (!out_) return;
  std::lock_guard lock(mutex_);
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
  waiting_ = false;
}

}  // namespace qor::server
