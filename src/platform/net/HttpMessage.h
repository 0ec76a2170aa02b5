#pragma once
// The records of one HTTP exchange: what is asked (method, address, headers, a UTF-8 body
// and a time-out) and what came of it: either a transport failure of a known kind with the
// transfer library's message, or the server's status with its body text and headers.
//
// A transport failure means no HTTP answer was read: the network was off, the name did not
// resolve, nobody answered on the port, the time-out ran out, the TLS handshake or the
// certificate check failed, the answer grew past the size limit, or the exchange broke off.
// Every other outcome carries a status (a 3xx included: redirects are never followed).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor::platform {

enum class HttpMethod { Get, Post };

// (name, value) pairs in the order they were sent or received.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  static constexpr double kDefaultTimeoutSeconds = 30;

  HttpMethod method = HttpMethod::Get;
  std::string url;  // "http://..." or "https://..."; other schemes are refused
  HttpHeaders headers;
  std::string body;  // sent with a POST (a GET carries none)
  // The whole exchange, from the first connect to the last body byte, in real seconds.
  double timeoutSeconds = kDefaultTimeoutSeconds;
};

enum class HttpFailure {
  None,       // an answer with a status came back
  Timeout,    // the time-out ran out first
  Connect,    // refused or unreachable: nobody to talk to (also what offline mode gives)
  Dns,        // the host name did not resolve
  Tls,        // the handshake failed, or the certificate or its host name did not verify
  TooLarge,   // the answer was over the size limit; it was cut off, not kept
  Cancelled,  // the call was cancelled or its service went away (no callback runs then)
  Other,      // anything else: a broken-off exchange, an address or header that was refused
};

// "timeout", "connect", "dns", "tls", "too large", "cancelled", "other" ("" for None).
const char* HttpFailureName(HttpFailure failure);

// The text percent-encoded for a URL: every byte but A-Z a-z 0-9 - . _ ~ and those in `keep`
// as %XX (upper-case hexadecimal).
std::string PercentEncode(std::string_view text, std::string_view keep = {});

// A header line, name or value without the spaces and tabs around it (and a line's CR LF).
std::string_view TrimHeaderSpace(std::string_view text);

struct HttpResponse {
  HttpFailure failure = HttpFailure::None;
  std::string error;  // the transfer's message for a failure, empty otherwise
  int status = 0;     // the HTTP status when failure is None
  std::string body;   // the body text as received, byte for byte
  HttpHeaders headers;

  bool TransportFailed() const { return failure != HttpFailure::None; }
  bool Success() const { return !TransportFailed() && status >= 200 && status <= 299; }
  // The first header of that name (names match without regard to case); empty when none.
  std::string_view Header(std::string_view name) const;
};

}  // namespace qor::platform
