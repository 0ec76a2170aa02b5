#include "platform/net/HttpMessage.h"

#include <algorithm>
#include <cctype>

namespace qor::platform {

const char* HttpFailureName(HttpFailure failure) {
  switch (failure) {
    case HttpFailure::None: return "";
    case HttpFailure::Timeout: return "timeout";
    case HttpFailure::Connect: return "connect";
    case HttpFailure::Dns: return "dns";
    case HttpFailure::Tls: return "tls";
    case HttpFailure::TooLarge: return "too large";
    case HttpFailure::Cancelled: return "cancelled";
    case HttpFailure::Other: return "other";
  }
  return "other";
}

namespace {
bool SameName(std::string_view a, std::string_view b) {
  // The characters are taken as unsigned char because std::tolower is undefined for negative
  // values other than EOF.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}
}  // namespace

std::string_view HttpResponse::Header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (SameName(key, name)) return value;
  // A missing header and a header with an empty value look the same to the caller.
  return {};
}

std::string_view TrimHeaderSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::string PercentEncode(std::string_view text, std::string_view keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Where char is signed, a byte above 0x7F would be negative and index kHex out of range below.
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || keep.find(ch) != std::string_view::npos;
    if (plain) {
      out += ch;
    } else {
      out += '%';
      // High four bits first: a space, 0x20, becomes %20, and the byte 0xC3 becomes %C3.
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace qor::platform
