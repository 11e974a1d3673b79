#ifndef ZAZO_HOST_WEB_REQUEST_CHECKS_H_
#define ZAZO_HOST_WEB_REQUEST_CHECKS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zazo::web {

// Who may talk to the page server. The page changes the driver's settings, so
// a request is answered only when it is plainly meant for this server:
//  - its Host header names the address the server listens on, the local
//    address the connection arrived at, or "localhost" when that address is a
//    loopback one, always with the server's port (this is what defeats DNS
//    rebinding: a foreign name that resolves to us is refused);
//  - its Origin, when present, is the page's own origin (http://host:port
//    passing the Host rule); a WebSocket upgrade must carry one, so no other
//    site's script can open the socket;
//  - with a token configured, the request's "token" query parameter (or a
//    message's token) equals it, compared in constant time.
// Pure functions, no I/O; every argument is the raw header text.

struct ListenIdentity {
  std::string bound_address;  // as given to --bind, e.g. "127.0.0.1", "::1", "0.0.0.0"
  std::string local_address;  // the accepted connection's local address, e.g. "127.0.0.1"
  std::uint16_t port = 0;
};

// Whether a textual IPv4/IPv6 address is a loopback address.
bool IsLoopbackAddress(std::string_view address);

// A Host header (or origin authority) split into host and port. IPv6 literals
// keep no brackets; the port is 80 when the text has none. Nothing for text
// that is not host[:port] or [v6][:port].
struct Authority {
  std::string host;  // lower case
  std::uint16_t port = 80;
};
std::optional<Authority> ParseAuthority(std::string_view text);

bool HostAllowed(std::string_view host_header, const ListenIdentity& self);

// `origin` is the Origin header's value; `present` says whether there was one.
bool OriginAllowed(bool present, std::string_view origin, const ListenIdentity& self);

// Constant-time equality of two secrets (the time depends on the lengths
// only).
bool SecretsEqual(std::string_view a, std::string_view b);

// The value of query parameter `name` in a request target ("/x?a=1&b=2"),
// percent-decoded; nothing when absent or badly encoded.
std::optional<std::string> QueryParameter(std::string_view target, std::string_view name);

// The path of a request target, without its query.
std::string_view TargetPath(std::string_view target);

// Whether a token is acceptable as --http-token: 16 to 128 characters of
// A-Z a-z 0-9 - _ . ~ (URL-safe, so it travels in a query unchanged).
bool TokenWellFormed(std::string_view token);

}  // namespace zazo::web

#endif  // ZAZO_HOST_WEB_REQUEST_CHECKS_H_
