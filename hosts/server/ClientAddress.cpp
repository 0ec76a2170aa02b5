/*
 * Finds the client behind a chain of proxies by comparing address texts. CanonicalAddress gives
 * each address one spelling, which lets IsTrusted use plain equality. The request overload
 * collects the forwarded headers and passes them to the other one, which starts at the peer and
 * walks outwards while each hop is trusted. With no trusted proxies both return the peer's text
 * unchanged.
 */
#include "ClientAddress.h"

#include <arpa/inet.h>
#include <httplib.h>

#include <algorithm>

namespace qor::server {

namespace {

std::string_view Trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool IsTrusted(const std::string& address, const std::vector<std::string>& trusted) {
  return std::find(trusted.begin(), trusted.end(), address) != trusted.end();
}

}  // namespace

std::string CanonicalAddress(std::string_view text) {
  text = Trim(text);
  // Brackets are taken off an IPv6 literal, so [::1] is parsed as ::1.
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  // inet_pton reads up to a NUL: "10.0.0.1\0junk" is no address, not 10.0.0.1.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN || text.find('\0') != std::string_view::npos) return {};
  const std::string z(text);
  char out[INET6_ADDRSTRLEN];
  in_addr v4{};
  if (inet_pton(AF_INET, z.c_str(), &v4) == 1) return inet_ntop(AF_INET, &v4, out, sizeof out) ? out : "";
  in6_addr v6{};
  if (inet_pton(AF_INET6, z.c_str(), &v6) != 1) return {};
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    // The IPv4 address is the last four of the sixteen bytes. Both forms are in network byte
    // order, so they are copied without swapping.
    std::copy(v6.s6_addr + 12, v6.s6_addr + 16, reinterpret_cast<unsigned char*>(&v4.s_addr));
    return inet_ntop(AF_INET, &v4, out, sizeof out) ? out : "";
  }
  return inet_ntop(AF_INET6, &v6, out, sizeof out) ? out : "";
}

std::string ClientAddress(std::string_view peer, const std::vector<std::string>& forwardedFor,
                          const std::vector<std::string>& trusted) {
  if (trusted.empty()) return std::string(peer);
  std::string client = CanonicalAddress(peer);
  // A peer that does not parse keeps its own text, so the result is not blank because of it.
  if (client.empty()) client = std::string(peer);
  if (trusted.empty() || !IsTrusted(client, trusted)) return client;
  // The hops, nearest first: each trusted proxy vouches for the one before it.
  std::vector<std::string_view> hops;
  // The <= keeps empty entries: "a," gives "a" and an empty hop, and an empty header gives one
  // empty hop. The views point into forwardedFor, which must stay unchanged while hops is used.
  for (const auto& header : forwardedFor)
    for (std::size_t start = 0; start <= header.size();) {
      const auto comma = std::min(header.find(',', start), header.size());
      hops.push_back(Trim(std::string_view(header).substr(start, comma - start)));
      start = comma + 1;
    }
  // With peer P, trusted P and Q, and the list "X, C, Q", Q is trusted, so the walk goes on; C is
  // not, so it is the answer and X is never read. If all hops are trusted, the left-most one is
  // returned.
  for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
    const std::string address = CanonicalAddress(*hop);
    if (address.empty()) return client;  // a hop a trusted proxy could not vouch for
    client = address;
    if (!IsTrusted(address, trusted)) break;
  }
  return client;
}

std::string ClientAddress(const httplib::Request& req, const std::vector<std::string>& trusted) {
  if (trusted.empty()) return req.remote_addr;
  std::vector<std::string> forwarded;
  const std::size_t n = req.get_header_value_count("X-Forwarded-For");
  for (std::size_t i = 0; i < n; ++i) forwarded.push_back(req.get_header_value("X-Forwarded-For", i));
  return ClientAddress(req.remote_addr, forwarded, trusted);
}

}  // namespace qor::server
