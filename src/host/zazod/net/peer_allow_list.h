#ifndef ZAZO_HOST_ZAZOD_NET_PEER_ALLOW_LIST_H_
#define ZAZO_HOST_ZAZOD_NET_PEER_ALLOW_LIST_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/zazod/net/boost_asio.h"
#include "platform/status.h"

namespace zazo::zazod {

// Which client addresses a server takes: this machine's own (127.0.0.0/8
// and ::1, also as IPv4-mapped IPv6 addresses) always, and others only
// when a listed network holds them. The hamlib protocols carry no
// credentials, so an address is all there is to go by.
//
// A plain value: build it once, then read it from any thread.
class PeerAllowList {
 public:
  // `loopback_allowed` false takes loopback addresses only as listed: a
  // test's way to see a refusal without leaving this machine.
  PeerAllowList() = default;
  explicit PeerAllowList(bool loopback_allowed) : loopback_allowed_(loopback_allowed) {}

  // Adds "ADDRESS" or "ADDRESS/BITS" (IPv4 or IPv6; a bare address is one
  // host). A malformed entry, or bits beyond the address's width, is
  // kInvalidArgument and adds nothing.
  Status Add(std::string_view cidr);

  // Whether `peer` may connect.
  bool Allows(const boost::asio::ip::address& peer) const;
  // Whether anything beyond this machine is listed.
  bool empty() const { return networks_.empty(); }
  // The entries as given, for the log: "192.168.1.0/24, 10.0.0.7".
  std::string Describe() const;

 private:
  struct Network {
    std::array<std::uint8_t, 16> bytes{};  // IPv6, or IPv4 in the last 4
    unsigned bits = 0;                     // prefix length over all 16 bytes
    std::string text;
  };
  bool loopback_allowed_ = true;
  std::vector<Network> networks_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_NET_PEER_ALLOW_LIST_H_
