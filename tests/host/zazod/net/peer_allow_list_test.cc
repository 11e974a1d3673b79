/*
 * Checks which peer addresses an allow list accepts, and how it handles entries it cannot parse.
 * The tests fill a list through Add, whose Status they check, then ask Allows about parsed
 * addresses. Loopback passes without being listed unless the constructor is given false. IPv4
 * peers written as IPv4-mapped IPv6 are expected to get the same answer as their plain form.
 */
#include "host/zazod/net/peer_allow_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zazo::zazod {
namespace {

namespace ip = boost::asio::ip;

// The peer text must be a valid address, because make_address throws on anything else.
struct PeerCase {
  std::string peer;
  bool allowed;
};

TEST(PeerAllowList, TakesThisMachineAndTheListedNetworksOnly) {
  PeerAllowList allow;
  ASSERT_TRUE(allow.Add("192.168.1.0/24").ok());
  ASSERT_TRUE(allow.Add("10.0.0.7").ok());
  ASSERT_TRUE(allow.Add("2001:db8:1::/48").ok());
  ASSERT_TRUE(allow.Add("172.16.0.0/12").ok());
  const PeerCase cases[] = {
      {"127.0.0.1", true},
      {"127.3.4.5", true},
      {"::1", true},
      {"::ffff:127.0.0.1", true},
      {"192.168.1.0", true},
      {"192.168.1.255", true},
      {"192.168.2.1", false},
      {"192.168.0.255", false},
      {"::ffff:192.168.1.9", true},
      {"10.0.0.7", true},
      {"10.0.0.6", false},
      {"10.0.0.8", false},
      {"172.31.255.255", true},
      {"172.32.0.0", false},
      {"172.15.255.255", false},
      {"2001:db8:1:ffff::1", true},
      {"2001:db8:2::1", false},
      {"8.8.8.8", false},
      {"::ffff:8.8.8.8", false},
      {"fe80::1", false},
      {"0.0.0.0", false},
      {"::", false},
  };
  for (const PeerCase& c : cases) {
    EXPECT_EQ(allow.Allows(ip::make_address(c.peer)), c.allowed) << c.peer;
  }
  // Entries come back in the order added, and a lone address gains no prefix length.
  EXPECT_EQ(allow.Describe(), "192.168.1.0/24, 10.0.0.7, 2001:db8:1::/48, 172.16.0.0/12");
}

TEST(PeerAllowList, WithNothingListedTakesLoopbackOnly) {
  const PeerAllowList allow;
  EXPECT_TRUE(allow.empty());
  EXPECT_TRUE(allow.Allows(ip::make_address("127.0.0.1")));
  EXPECT_TRUE(allow.Allows(ip::make_address("::1")));
  EXPECT_FALSE(allow.Allows(ip::make_address("192.168.1.1")));
  EXPECT_FALSE(allow.Allows(ip::make_address("::2")));
}

TEST(PeerAllowList, APrefixOfZeroTakesItsWholeFamily) {
  PeerAllowList v4;
  ASSERT_TRUE(v4.Add("0.0.0.0/0").ok());
  EXPECT_TRUE(v4.Allows(ip::make_address("203.0.113.9")));
  // The mapped form counts as IPv4 here, while the native IPv6 address below stays refused.
  EXPECT_TRUE(v4.Allows(ip::make_address("::ffff:203.0.113.9")));
  EXPECT_FALSE(v4.Allows(ip::make_address("2001:db8::1")));
  PeerAllowList v6;
  ASSERT_TRUE(v6.Add("::/0").ok());
  EXPECT_TRUE(v6.Allows(ip::make_address("2001:db8::1")));
}

TEST(PeerAllowList, RefusesMalformedEntriesAndAddsNothing) {
  const char* bad[] = {"",
                       "/24",
                       "192.168.1.0/",
                       "192.168.1.0/33",
                       "192.168.1.0/-1",
                       "192.168.1.0/8x",
                       "2001:db8::/129",
                       "host.example",
                       "192.168.1.0/24/8",
                       "192.168.1"};
  for (const char* entry : bad) {
    // A fresh list per entry ties the final empty() check to this one Add.
    PeerAllowList allow;
    const Status s = allow.Add(entry);
    EXPECT_EQ(s.code(), StatusCode::kInvalidArgument) << entry;
    // For the empty entry this requires just the "--allow " prefix.
    EXPECT_NE(s.message().find(std::string("--allow ") + entry), std::string::npos) << s.message();
    EXPECT_TRUE(allow.empty()) << entry;
  }
}

TEST(PeerAllowList, CanBeToldToTrustNoLoopbackAddress) {
  PeerAllowList allow(false);
  ASSERT_TRUE(allow.Add("127.0.0.2").ok());
  EXPECT_FALSE(allow.Allows(ip::make_address("127.0.0.1")));
  EXPECT_TRUE(allow.Allows(ip::make_address("127.0.0.2")));
}

}  // namespace
}  // namespace zazo::zazod
