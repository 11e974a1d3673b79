/*
 * Turns --allow entries into 16-byte network prefixes and tests a connecting address against them.
 * Add parses an entry and stores it in IPv6 form; Allows brings the peer into the same form and
 * compares leading bits, stopping at the first network that matches. Loopback is settled before
 * the list, so an empty list still admits this machine unless the constructor turned that off.
 * Nothing here locks, so the Add calls must be over before other threads call Allows.
 */
#include "host/zazod/net/peer_allow_list.h"

#include <charconv>

namespace zazo::zazod {
namespace {

namespace ip = boost::asio::ip;

// Every address as 16 bytes: an IPv4 address (or an IPv4-mapped IPv6 one)
// becomes ::ffff:a.b.c.d, so one comparison serves both families.
std::array<std::uint8_t, 16> Bytes(const ip::address& a) {
  if (a.is_v4()) return ip::make_address_v6(ip::v4_mapped, a.to_v4()).to_bytes();
  return a.to_v6().to_bytes();
}

bool IsMappedV4(const ip::address& a) { return a.is_v6() && a.to_v6().is_v4_mapped(); }

bool PrefixMatches(const std::array<std::uint8_t, 16>& a, const std::array<std::uint8_t, 16>& b,
                   unsigned bits) {
  for (unsigned i = 0; i < 16 && bits > 0; ++i) {
    const unsigned take = bits >= 8 ? 8 : bits;
    // The cast keeps the low byte: take 3 gives 0x1FE0, so 0xE0, and take 8 gives 0xFF.
    const auto mask = static_cast<std::uint8_t>(0xFF00u >> take);
    if ((a[i] & mask) != (b[i] & mask)) return false;
    bits -= take;
  }
  return true;
}

bool IsLoopback(const ip::address& a) {
  if (a.is_v4()) return a.to_v4().is_loopback();
  if (IsMappedV4(a)) return ip::make_address_v4(ip::v4_mapped, a.to_v6()).is_loopback();
  return a.to_v6().is_loopback();
}

}  // namespace

Status PeerAllowList::Add(std::string_view cidr) {
  const std::size_t slash = cidr.find('/');
  const std::string address_text(cidr.substr(0, slash));
  boost::system::error_code ec;
  const ip::address address = ip::make_address(address_text, ec);
  const std::string entry(cidr);
  if (ec) return Status::InvalidArgument("--allow " + entry + ": not an IP address or network");
  const unsigned width = address.is_v4() ? 32 : 128;
  unsigned bits = width;
  if (slash != std::string_view::npos) {
    const std::string_view digits = cidr.substr(slash + 1);
    const auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
    // from_chars stops at the first non-digit, so `end` must be checked to refuse "24x".
    if (digits.empty() || err != std::errc() || end != digits.data() + digits.size() ||
        bits > width) {
      return Status::InvalidArgument("--allow " + entry + ": the prefix length must be 0 to " +
                                     std::to_string(width));
    }
  }
  Network n;
  n.bytes = Bytes(address);
  n.bits = address.is_v4() ? 96 + bits : bits;
  n.text = entry;
  networks_.push_back(std::move(n));
  return Status::Ok();
}

bool PeerAllowList::Allows(const ip::address& peer) const {
  if (loopback_allowed_ && IsLoopback(peer)) return true;
  const std::array<std::uint8_t, 16> bytes = Bytes(peer);
  for (const Network& n : networks_) {
    if (PrefixMatches(bytes, n.bytes, n.bits)) return true;
  }
  return false;
}

std::string PeerAllowList::Describe() const {
  std::string out;
  for (const Network& n : networks_) {
    if (!out.empty()) out += ", ";
    out += n.text;
  }
  return out;
}

}  // namespace zazo::zazod
