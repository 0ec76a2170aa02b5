// The class competition server's reading of a request's client address: the socket's peer
// and the X-Forwarded-For headers, any bytes. The input is the peer, a newline, then one
// header value a line; the trusted proxies are fixed. Whatever came:
//   - an address CanonicalAddress gives is its own canonical form, and was written only with
//     the characters an IPv4 or IPv6 address has (around it at most blanks and brackets),
//   - a peer that is no trusted proxy is the client, in its canonical form,
//   - the client is the peer or one of the forwarded entries, canonical (a peer that is no
//     address at all, as a scoped link-local one, is kept as it came).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ClientAddress.h"
#include "FuzzSupport.h"

namespace {

using qor::fuzz::Check;
using qor::server::CanonicalAddress;

const std::vector<std::string> kTrusted = {"10.0.0.1", "10.0.0.2", "::1", "2001:db8::5"};

bool AddressCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

// Checks CanonicalAddress on `text`; gives its result.
std::string Canonical(std::string_view text) {
  const std::string c = CanonicalAddress(text);
  if (c.empty()) return c;
  Check(CanonicalAddress(c) == c, "a canonical address maps to itself");
  for (const char ch : c) Check(AddressCharacter(ch), "a canonical address has only address characters");
  for (const char ch : text)
    Check(AddressCharacter(ch) || ch == ' ' || ch == '\t' || ch == '[' || ch == ']',
          "an address is read only from address characters");
  return c;
}

std::vector<std::string_view> Split(std::string_view text, char by) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; start <= text.size();) {
    const auto end = std::min(text.find(by, start), text.size());
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lines = Split(qor::fuzz::Bytes(data, size), '\n');
  const std::string peer(lines.front());
  std::vector<std::string> forwarded(lines.begin() + 1, lines.end());

  const std::string peerAddress = Canonical(peer);
  std::vector<std::string> entries;
  for (const auto& header : forwarded)
    for (const auto entry : Split(header, ','))
      if (std::string c = Canonical(entry); !c.empty()) entries.push_back(std::move(c));

  const std::string client = qor::server::ClientAddress(peer, forwarded, kTrusted);
  if (peerAddress.empty()) {
    Check(client == peer, "a peer that is no address is kept as it came");
    return 0;
  }
  Check(CanonicalAddress(client) == client, "the client is a canonical address");
  bool trusted = false;
  for (const auto& t : kTrusted) trusted = trusted || t == peerAddress;
  if (!trusted) Check(client == peerAddress, "an untrusted peer is the client");
  bool known = client == peerAddress;
  for (const auto& e : entries) known = known || e == client;
  Check(known, "the client is the peer or a forwarded entry");
  return 0;
}
