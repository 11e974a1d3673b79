/*
 * Checks the string tests applied to a request: whether Host and Origin name this server, whether
 * an address is loopback, and how tokens are read from the query, compared and checked for shape.
 * Host and Origin are judged against a ListenIdentity made of the bound address, the connection's
 * local address and the port. No socket is opened, so each case is just text in and a result out.
 */
#include "host/web/request_checks.h"

#include <gtest/gtest.h>

namespace zazo::web {
namespace {

// The bound and local addresses differ only in the rows with a wildcard bind, where local decides
// the answer.
struct HostCase {
  const char* host;
  const char* bound;
  const char* local;
  bool allowed;
};

// Apart from letter case the match is exact: a trailing space, a user part or an unclosed bracket
// is refused. The name localhost is accepted for a loopback bind of either address family.
TEST(RequestChecksTest, HostHeaderMustNameThisServer) {
  const HostCase cases[] = {
      {"127.0.0.1:8073", "127.0.0.1", "127.0.0.1", true},
      {"localhost:8073", "127.0.0.1", "127.0.0.1", true},
      {"LOCALHOST:8073", "127.0.0.1", "127.0.0.1", true},
      {"[::1]:8073", "::1", "::1", true},
      {"localhost:8073", "::1", "::1", true},
      // Wrong port, missing port (80), foreign names, rebinding tricks.
      {"127.0.0.1:8074", "127.0.0.1", "127.0.0.1", false},
      {"127.0.0.1", "127.0.0.1", "127.0.0.1", false},
      {"evil.example:8073", "127.0.0.1", "127.0.0.1", false},
      {"localhost.evil.example:8073", "127.0.0.1", "127.0.0.1", false},
      {"127.0.0.2:8073", "127.0.0.1", "127.0.0.1", false},
      {"", "127.0.0.1", "127.0.0.1", false},
      {"127.0.0.1:8073 ", "127.0.0.1", "127.0.0.1", false},
      {"user@127.0.0.1:8073", "127.0.0.1", "127.0.0.1", false},
      {"127.0.0.1:08073x", "127.0.0.1", "127.0.0.1", false},
      {"[::1:8073", "::1", "::1", false},
      // A wildcard bind answers for the address the connection came in on;
      // "localhost" only when that address is a loopback one.
      {"192.0.2.7:8073", "0.0.0.0", "192.0.2.7", true},
      {"0.0.0.0:8073", "0.0.0.0", "192.0.2.7", false},
      {"localhost:8073", "0.0.0.0", "192.0.2.7", false},
      {"localhost:8073", "0.0.0.0", "127.0.0.1", true},
  };
  for (const HostCase& c : cases) {
    const ListenIdentity self{c.bound, c.local, 8073};
    EXPECT_EQ(HostAllowed(c.host, self), c.allowed) << "Host: " << c.host << " bound " << c.bound;
  }
}

// The first argument says whether the header was present. It has to be passed separately because
// an absent Origin is accepted while an empty one is refused.
TEST(RequestChecksTest, OriginMustBeThePagesOwn) {
  const ListenIdentity self{"127.0.0.1", "127.0.0.1", 8073};
  EXPECT_TRUE(OriginAllowed(false, "", self));  // no Origin: a plain navigation
  EXPECT_TRUE(OriginAllowed(true, "http://127.0.0.1:8073", self));
  EXPECT_TRUE(OriginAllowed(true, "http://localhost:8073", self));
  EXPECT_FALSE(OriginAllowed(true, "http://evil.example:8073", self));
  EXPECT_FALSE(OriginAllowed(true, "https://127.0.0.1:8073", self));
  EXPECT_FALSE(OriginAllowed(true, "http://127.0.0.1:8074", self));
  // Browsers send the word null for an opaque origin, such as a sandboxed frame.
  EXPECT_FALSE(OriginAllowed(true, "null", self));
  EXPECT_FALSE(OriginAllowed(true, "", self));
  EXPECT_FALSE(OriginAllowed(true, "http://127.0.0.1:8073/path", self));
}

TEST(RequestChecksTest, LoopbackAddresses) {
  EXPECT_TRUE(IsLoopbackAddress("127.0.0.1"));
  EXPECT_TRUE(IsLoopbackAddress("127.255.0.9"));
  EXPECT_TRUE(IsLoopbackAddress("::1"));
  EXPECT_TRUE(IsLoopbackAddress("::ffff:127.0.0.1"));
  EXPECT_FALSE(IsLoopbackAddress("0.0.0.0"));
  EXPECT_FALSE(IsLoopbackAddress("::"));
  EXPECT_FALSE(IsLoopbackAddress("192.168.1.1"));
  EXPECT_FALSE(IsLoopbackAddress("localhost"));
}

// A difference in the last character or in length, whichever side is longer, gives false. Two
// empty strings are equal, so a match alone does not show that a token was given.
TEST(RequestChecksTest, SecretsCompareWholly) {
  EXPECT_TRUE(SecretsEqual("abcdefghijklmnop", "abcdefghijklmnop"));
  EXPECT_FALSE(SecretsEqual("abcdefghijklmnop", "abcdefghijklmnoq"));
  EXPECT_FALSE(SecretsEqual("abcdefghijklmnop", "abcdefghijklmno"));
  EXPECT_FALSE(SecretsEqual("abcdefghijklmno", "abcdefghijklmnop"));
  EXPECT_FALSE(SecretsEqual("", "x"));
  EXPECT_TRUE(SecretsEqual("", ""));
}

// An empty value is returned as an empty string, while an absent name gives nullopt. A broken
// escape such as %zz or %4 also gives nullopt, not a partly decoded value. In the second case %2D
// decodes to a hyphen, and the bare y after it does no harm.
TEST(RequestChecksTest, QueryParameters) {
  EXPECT_EQ(QueryParameter("/?token=abc", "token"), "abc");
  EXPECT_EQ(QueryParameter("/ws?x=1&token=a%2Db&y", "token"), "a-b");
  EXPECT_EQ(QueryParameter("/ws?token=", "token"), "");
  EXPECT_EQ(QueryParameter("/ws?tokenx=1", "token"), std::nullopt);
  EXPECT_EQ(QueryParameter("/ws", "token"), std::nullopt);
  EXPECT_EQ(QueryParameter("/ws?token=%zz", "token"), std::nullopt);
  EXPECT_EQ(QueryParameter("/ws?token=%4", "token"), std::nullopt);
  EXPECT_EQ(TargetPath("/page.js?token=1"), "/page.js");
}

// Sixteen characters pass, 5 are too few and 129 too many. The accepted characters can stand in a
// URL query unescaped, whereas & would end the parameter and a double quote would end a quoted
// string.
TEST(RequestChecksTest, TokenShape) {
  EXPECT_TRUE(TokenWellFormed("0123456789abcdef"));
  EXPECT_TRUE(TokenWellFormed("A-Z_a.z~0123456789"));
  EXPECT_FALSE(TokenWellFormed("short"));
  EXPECT_FALSE(TokenWellFormed("0123456789abcdef&x=1"));
  EXPECT_FALSE(TokenWellFormed("0123456789abcdef\""));
  EXPECT_FALSE(TokenWellFormed(std::string(129, 'a')));
}

}  // namespace
}  // namespace zazo::web
