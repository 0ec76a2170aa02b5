#pragma once
// What the browser build's transfer library (curl/curl.h beside this file, carried by the
// browser's fetch) turns from one form into the other, free of the browser so that it is
// tested on every build: the caller's header lines into fetch's name/value pairs, the
// answer's status and header block into the lines a header callback expects, and how a
// transfer ended into its CURLcode.
#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/HttpMessage.h"

namespace qor::platform::fetch {

// A request header as the transfer library's header list holds it: "Name: value" sends the
// header, "Name;" sends it with an empty value, and "Name:" (nothing after the colon) only
// takes a default header away, which the browser keeps its own say over: nothing is sent.
// A line with neither form is not a header and is left out.
std::optional<std::pair<std::string, std::string>> RequestHeaderOf(std::string_view line);

// The lines a header callback receives for one answer, each with its CRLF: the status line,
// one line per header of `block` (the browser's header block, lines split by CRLF or LF), and
// the empty line that ends the headers.
std::vector<std::string> ResponseHeaderLines(int status, std::string_view statusText, std::string_view block);

// How a finished fetch ends for the transfer library. `answered` is fetch's success callback
// (a 2xx); the error callback comes for every other status, for a network failure (status 0)
// and for a time-out, which fetch reports like a network failure, so a failure at or past the
// time-out counts as one. An answer with a status is a completed transfer whatever the status
// (a 404 is the caller's to read); a body over `maxBytes` (0: no limit) is FILESIZE_EXCEEDED.
CURLcode ResultOf(bool answered, int status, double elapsedMs, long timeoutMs, std::uint64_t bodyBytes,
                  std::int64_t maxBytes);

// ---- inline definitions ----

inline std::optional<std::pair<std::string, std::string>> RequestHeaderOf(std::string_view line) {
  line = TrimHeaderSpace(line);
  if (line.empty()) return std::nullopt;
  if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    const std::string_view name = TrimHeaderSpace(line.substr(0, colon));
    const std::string_view value = TrimHeaderSpace(line.substr(colon + 1));
    if (name.empty() || value.empty()) return std::nullopt;
    return std::pair{std::string(name), std::string(value)};
  }
  if (line.back() == ';') {
    const std::string_view name = TrimHeaderSpace(line.substr(0, line.size() - 1));
    if (name.empty()) return std::nullopt;
    return std::pair{std::string(name), std::string()};
  }
  return std::nullopt;
}

inline std::vector<std::string> ResponseHeaderLines(int status, std::string_view statusText, std::string_view block) {
  std::vector<std::string> lines;
  std::string first = "HTTP/1.1 " + std::to_string(status);
  if (const std::string_view text = TrimHeaderSpace(statusText); !text.empty()) {
    first += ' ';
    first += text;
  }
  lines.push_back(first + "\r\n");
  while (!block.empty()) {
    const auto end = block.find('\n');
    std::string_view line = block.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!TrimHeaderSpace(line).empty()) lines.push_back(std::string(line) + "\r\n");
    if (end == std::string_view::npos) break;
    block.remove_prefix(end + 1);
  }
  lines.emplace_back("\r\n");
  return lines;
}

inline CURLcode ResultOf(bool answered, int status, double elapsedMs, long timeoutMs, std::uint64_t bodyBytes,
                         std::int64_t maxBytes) {
  // A browser's timer may fire a moment before the time asked for.
  constexpr double kTimerSlackMs = 5;
  if (!answered && timeoutMs > 0 && elapsedMs + kTimerSlackMs >= static_cast<double>(timeoutMs))
    return CURLE_OPERATION_TIMEDOUT;
  if (!answered && status <= 0) return CURLE_COULDNT_CONNECT;
  if (maxBytes > 0 && bodyBytes > static_cast<std::uint64_t>(maxBytes)) return CURLE_FILESIZE_EXCEEDED;
  return CURLE_OK;
}

}  // namespace qor::platform::fetch
