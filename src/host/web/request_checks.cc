/*
 * Decides from raw header text whether a request is meant for this server, and pulls values out of
 * its target. An Origin is reduced to its authority and judged by the same rule as a Host header:
 * split into host and port, then compared with the ListenIdentity of the connection. Malformed
 * authorities, ports and percent escapes yield an empty optional or false, not a best guess. No
 * function keeps state, so there is no call order to respect.
 */
#include "host/web/request_checks.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstring>

namespace zazo::web {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<std::uint16_t> ParsePort(std::string_view s) {
  // Five digits at most keep the sum far inside 32 bits; the largest, "99999", is then refused by
  // the range check below. Leading zeros pass, so "00080" is port 80.
  if (s.empty() || s.size() > 5) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (v == 0 || v > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

// Host names as a browser puts them into Host: letters, digits, '-', '.',
// and ':' inside brackets. Anything else (blanks, '@', '/', control bytes)
// is not a Host header we answer.
bool HostCharsOk(std::string_view s, bool bracketed) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' ||
                    (bracketed && c == ':');
    if (!ok) return false;
  }
  return true;
}

// Two spellings of one address compare equal ("::1" and "0:0::1").
bool SameAddress(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return false;
  const std::string sa(a), sb(b);
  unsigned char na[16], nb[16];
  if (inet_pton(AF_INET, sa.c_str(), na) == 1 && inet_pton(AF_INET, sb.c_str(), nb) == 1) {
    return std::memcmp(na, nb, 4) == 0;
  }
  if (inet_pton(AF_INET6, sa.c_str(), na) == 1 && inet_pton(AF_INET6, sb.c_str(), nb) == 1) {
    return std::memcmp(na, nb, 16) == 0;
  }
  return Lower(a) == Lower(b);
}

bool IsWildcard(std::string_view address) {
  return address == "0.0.0.0" || address == "::" || address.empty();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> PercentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      // Both hex digits must exist: "%41" has its last digit at index 2, which a length of 3
      // allows, and decodes to 4 * 16 + 1 = 65, 'A'; "%4" is refused.
      if (i + 2 >= s.size()) return std::nullopt;
      const int hi = HexValue(s[i + 1]);
      const int lo = HexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (s[i] == '+') {
      out.push_back(' ');
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace

bool IsLoopbackAddress(std::string_view address) {
  const std::string s(address);
  unsigned char n[16];
  if (inet_pton(AF_INET, s.c_str(), n) == 1) return n[0] == 127;
  if (inet_pton(AF_INET6, s.c_str(), n) == 1) {
    static constexpr unsigned char kLoop[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (std::memcmp(n, kLoop, 16) == 0) return true;
    // IPv4-mapped loopback (::ffff:127.x.y.z), as a dual-stack socket reports it.
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return std::memcmp(n, kMapped, 12) == 0 && n[12] == 127;
  }
  return false;
}

std::optional<Authority> ParseAuthority(std::string_view text) {
  Authority a;
  std::string_view host;
  std::string_view rest;
  // IPv6 needs the brackets because its own colons would otherwise be taken for the port
  // separator: "[::1]:8080" gives host "::1" and rest ":8080", while a bare "::1" splits at its
  // first colon into an empty host and is refused.
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = text.substr(1, close - 1);
    rest = text.substr(close + 1);
    if (!HostCharsOk(host, true)) return std::nullopt;
  } else {
    const std::size_t colon = text.find(':');
    host = text.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
    if (!HostCharsOk(host, false)) return std::nullopt;
  }
  if (!rest.empty()) {
    if (rest.front() != ':') return std::nullopt;
    const auto port = ParsePort(rest.substr(1));
    if (!port) return std::nullopt;
    a.port = *port;
  }
  a.host = Lower(host);
  return a;
}

bool HostAllowed(std::string_view host_header, const ListenIdentity& self) {
  const auto a = ParseAuthority(host_header);
  if (!a || a->port != self.port) return false;
  // A wildcard bind address stands for many addresses and names none of them, so it is not
  // compared with the Host; the connection's local address decides instead.
  if (!IsWildcard(self.bound_address) && SameAddress(a->host, self.bound_address)) return true;
  if (SameAddress(a->host, self.local_address)) return true;
  if (a->host == "localhost" && IsLoopbackAddress(self.local_address)) return true;
  return false;
}

bool OriginAllowed(bool present, std::string_view origin, const ListenIdentity& self) {
  if (!present) return true;
  constexpr std::string_view kScheme = "http://";
  if (origin.size() <= kScheme.size() || Lower(origin.substr(0, kScheme.size())) != kScheme) {
    return false;
  }
  return HostAllowed(origin.substr(kScheme.size()), self);
}

bool SecretsEqual(std::string_view a, std::string_view b) {
  // Walk the longer length so that neither a shorter guess nor a longer one
  // finishes early; the length difference itself goes into the result.
  const std::size_t n = a.size() > b.size() ? a.size() : b.size();
  // Unequal lengths set a bit that the OR below can never clear. Without it "ab" would match "ab"
  // plus a zero byte, since the shorter text is padded with zeros.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char cb = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned char>(ca ^ cb);
  }
  // Keep the compiler from turning the loop into an early-exit compare.
  volatile unsigned char result = diff;
  return result == 0;
}

std::optional<std::string> QueryParameter(std::string_view target, std::string_view name) {
  const std::size_t q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(q + 1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // The rest is cut off before the key is looked at, so that the continue below still moves
    // forward and the loop ends.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    const std::string_view key = pair.substr(0, eq);
    // Keys are compared undecoded and the first match decides: for "b" in "/x?a=1&b=2&b=3" the
    // result is "2". A key without '=' gives an empty string, not an absent value.
    if (key != name) continue;
    if (eq == std::string_view::npos) return std::string();
    return PercentDecode(pair.substr(eq + 1));
  }
  return std::nullopt;
}

std::string_view TargetPath(std::string_view target) { return target.substr(0, target.find('?')); }

bool TokenWellFormed(std::string_view token) {
  if (token.size() < 16 || token.size() > 128) return false;
  for (char c : token) {
    const bool ok =
        std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '~';
    if (!ok) return false;
  }
  return true;
}

}  // namespace zazo::web
