#pragma once
// The address a request came from, as the join limits and the access log count it. Behind a
// reverse proxy every request's peer is the proxy; the proxy names the client in the
// X-Forwarded-For header. That header is believed only when the peer is a proxy this server
// was told to trust (--trusted-proxy): anyone else could write any address into it and so
// escape the join limits or blame another pupil in the log.
#include <string>
#include <string_view>
#include <vector>

namespace httplib {
struct Request;
}

namespace qor::server {

// An IPv4 or IPv6 address in its canonical text ("127.0.0.1", "::1", "2001:db8::1"); an
// IPv4 address mapped into IPv6 ("::ffff:10.0.0.1") becomes its IPv4 form. Empty text when
// `text` is no address.
std::string CanonicalAddress(std::string_view text);

// `peer`: the socket's peer address; `forwardedFor`: the X-Forwarded-For values in the order
// the headers came (each a comma-separated list, the proxy nearest to us last); `trusted`:
// the trusted proxies' addresses, canonical. When the peer is trusted, the client is the
// right-most forwarded address that is not itself a trusted proxy; when the header names
// none, or an entry is no address, the trusted proxy nearest to that entry (a proxy vouches
// only for the hop before it). An untrusted peer is the client.
std::string ClientAddress(std::string_view peer, const std::vector<std::string>& forwardedFor,
                          const std::vector<std::string>& trusted);

// The same for a request (its peer address and X-Forwarded-For headers).
std::string ClientAddress(const httplib::Request& req, const std::vector<std::string>& trusted);

}  // namespace qor::server
