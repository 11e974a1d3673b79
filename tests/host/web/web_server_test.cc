#include "host/web/web_server.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "host/web/served_page.h"

namespace zazo::web {
namespace {

using testing::FakeHost;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::RawClient;
using testing::Served;

std::string Get(std::uint16_t port, const std::string& target, const std::string& host,
                const std::string& origin = "", const char* from = nullptr) {
  RawClient c(port, from);
  EXPECT_TRUE(c.connected());
  std::string req = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n";
  if (!origin.empty()) req += "Origin: " + origin + "\r\n";
  c.Write(req + "\r\n");
  return c.ReadAll();
}

// Without a line break, find gives npos and substr returns the whole text, so an empty reply stays
// empty and fails the comparison instead of throwing.
std::string StatusLine(const std::string& response) {
  return response.substr(0, response.find("\r\n"));
}

TEST(WebServerTest, ForeignHostOrOriginIsRefused) {
  Served s;
  const std::string self = s.Host();
  const std::string port = std::to_string(s.port);
  struct Case {
    std::string host;
    std::string origin;
    const char* status;
  };
  // The Host must match including its port: the bare address and port 1 are both refused. A plain
  // GET without Origin is accepted, but an Origin that is present must name this server, so the
  // literal "null" that browsers send for opaque origins is refused too.
  const Case cases[] = {
      {self, "", "HTTP/1.1 200 OK"},
      {"localhost:" + port, "", "HTTP/1.1 200 OK"},
      {self, "http://" + self, "HTTP/1.1 200 OK"},
      {"evil.example:" + port, "", "HTTP/1.1 403 Forbidden"},
      {"127.0.0.1", "", "HTTP/1.1 403 Forbidden"},
      {"127.0.0.1:1", "", "HTTP/1.1 403 Forbidden"},
      {self, "http://evil.example", "HTTP/1.1 403 Forbidden"},
      {self, "http://evil.example:" + port, "HTTP/1.1 403 Forbidden"},
      {self, "null", "HTTP/1.1 403 Forbidden"},
  };
  for (const Case& c : cases) {
    const std::string response = Get(s.port, "/", c.host, c.origin);
    EXPECT_EQ(StatusLine(response), c.status) << "Host " << c.host << " Origin " << c.origin;
  }
  EXPECT_THAT(s.log(), HasSubstr("foreign Host"));
  EXPECT_THAT(s.log(), HasSubstr("foreign Origin"));
}

TEST(WebServerTest, ServesThePageAndNothingElse) {
  Served s;
  const std::string page = Get(s.port, "/", s.Host());
  EXPECT_EQ(StatusLine(page), "HTTP/1.1 200 OK");
  EXPECT_THAT(page, HasSubstr("Content-Security-Policy"));
  EXPECT_THAT(page, HasSubstr("src=\"page.js\""));  // no token: no query
  EXPECT_EQ(StatusLine(Get(s.port, "/page.js", s.Host())), "HTTP/1.1 200 OK");
  EXPECT_EQ(StatusLine(Get(s.port, "/page.css", s.Host())), "HTTP/1.1 200 OK");
  // The target goes out exactly as written, whereas a browser or HTTP library would usually fold
  // the ".." away before sending.
  EXPECT_EQ(StatusLine(Get(s.port, "/../etc/passwd", s.Host())), "HTTP/1.1 404 Not Found");
  RawClient post(s.port);
  post.Write("POST / HTTP/1.1\r\nHost: " + s.Host() + "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(StatusLine(post.ReadAll()), "HTTP/1.1 405 Method Not Allowed");
}

TEST(WebServerTest, WebSocketNeedsItsOwnOrigin) {
  Served s;
  {
    RawClient c(s.port);
    EXPECT_FALSE(c.Upgrade("/ws", s.Host(), ""));  // no Origin at all
  }
  {
    RawClient c(s.port);
    EXPECT_FALSE(c.Upgrade("/ws", s.Host(), "http://evil.example"));
  }
  {
    RawClient c(s.port);
    // The Origin is right here and only the Host is foreign, so this shows that the upgrade checks
    // both headers.
    EXPECT_FALSE(c.Upgrade("/ws", "evil.example:" + std::to_string(s.port), "http://" + s.Host()));
  }
  RawClient c(s.port);
  EXPECT_TRUE(c.Upgrade("/ws", s.Host(), "http://" + s.Host()));
  EXPECT_THAT(c.NextTextWith("\"type\":\"status\""),
              HasSubstr("Rotor,Radio:Zelmoor Driver for Windows"));
}

TEST(WebServerTest, BadMessagesGetAnErrorAndTheSessionLivesOn) {
  Served s;
  RawClient c(s.port);
  ASSERT_TRUE(c.Upgrade("/ws", s.Host(), "http://" + s.Host()));
  const struct {
    const char* message;
    const char* reason;
  } cases[] = {
      {"{nonsense", "not JSON"},
      {R"({"type":"launch"})", "unknown message type"},
      {R"({"type":"sim_trim","axis":"azimuth","step":"1"})", "must be an integer"},
      {R"({"type":"command","dialog":5,"id":1})", "the setup is not open in this page"},
  };
  // One session carries every case, so an error that closed it would make the following rows fail.
  for (const auto& t : cases) {
    c.SendText(t.message);
    EXPECT_THAT(c.NextTextWith("\"type\":\"error\""), HasSubstr(t.reason)) << t.message;
  }
  // Still served: a good message reaches the host.
  c.SendText(R"({"type":"sim_trim","axis":"azimuth","step":3})");
  // Acts as a barrier. Its error reply comes after the trim sent before it has been handled, so
  // the counter can be read without a race. The total of 3 also shows that the earlier trim with
  // the string "1" added nothing.
  c.SendText(R"({"type":"reboot"})");
  EXPECT_THAT(c.NextTextWith("\"type\":\"error\""), HasSubstr("unknown message type"));
  EXPECT_EQ(s.host.trims.load(), 3);
  EXPECT_THAT(s.log(), HasSubstr("bad message"));
}

TEST(WebServerTest, OversizedMessageClosesTheSession) {
  Served s;
  RawClient c(s.port);
  ASSERT_TRUE(c.Upgrade("/ws", s.Host(), "http://" + s.Host()));
  c.SendText(std::string(40000, ' '));
  // No message is expected to contain this text; the empty result means that the session ended
  // without a match.
  EXPECT_EQ(c.NextTextWith("never"), "");
  EXPECT_TRUE(s.Logged("oversized"));
}

TEST(WebServerTest, TokenOnEveryRequestAndMessage) {
  const std::string token = "s3cret-token-0123456789";
  Served s(token);
  EXPECT_EQ(StatusLine(Get(s.port, "/", s.Host())), "HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(StatusLine(Get(s.port, "/?token=wrong-token-0123456789", s.Host())),
            "HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(StatusLine(Get(s.port, "/page.js", s.Host())), "HTTP/1.1 401 Unauthorized");
  const std::string page = Get(s.port, "/?token=" + token, s.Host());
  EXPECT_EQ(StatusLine(page), "HTTP/1.1 200 OK");
  // The page repeats the token in its script link, because the browser's follow-up request for
  // page.js needs it as well.
  EXPECT_THAT(page, HasSubstr("page.js?token=" + token));
  {
    RawClient c(s.port);
    EXPECT_FALSE(c.Upgrade("/ws", s.Host(), "http://" + s.Host()));
  }
  RawClient c(s.port);
  ASSERT_TRUE(c.Upgrade("/ws?token=" + token, s.Host(), "http://" + s.Host()));
  // Having upgraded with the token is not enough, as each message must carry it too. The first
  // trim adds 2; the second has no token and is refused, so the counter stays at 2 instead of
  // reaching 7.
  c.SendText(R"({"type":"sim_trim","axis":"azimuth","step":2,"token":")" + token + "\"}");
  c.SendText(R"({"type":"sim_trim","axis":"azimuth","step":5})");
  EXPECT_THAT(c.NextTextWith("\"type\":\"error\""), HasSubstr("missing or wrong token"));
  EXPECT_EQ(c.NextTextWith("never"), "");  // and the session is closed
  EXPECT_EQ(s.host.trims.load(), 2);
  // The token never reaches the log.
  EXPECT_THAT(s.log(), Not(HasSubstr(token)));
  EXPECT_THAT(s.log(), HasSubstr("missing or wrong token"));
}

// One request on a kept-alive connection from `from`; the status line.
std::string KeepAliveGet(RawClient& c, const Served& s) {
  // No "Connection: close" here: HTTP/1.1 then keeps the connection open, and the caller holds its
  // slot for as long as the client object lives.
  c.Write("GET / HTTP/1.1\r\nHost: " + s.Host() + "\r\n\r\n");
  // Reading stops at the blank line after the headers, since waiting for the end of the stream
  // would hang on a connection that stays open.
  const std::string head = c.ReadUntil("\r\n\r\n");
  return StatusLine(head);
}

// Slots go to connections whose request passed the checks, at most 32 in
// all and 8 per client address. WebSocket sessions are never closed to
// make room, so a server full of them answers one more 503. (Each loopback
// address stands for a machine of its own here.)
Served SeveralMachines() {
  return Served("", std::chrono::hours(1),
                [](WebServerOptions& o) { o.loopback_is_one_client = false; });
}

std::unique_ptr<RawClient> OpenSession(const Served& s, const char* from) {
  auto c = std::make_unique<RawClient>(s.port, from);
  EXPECT_TRUE(c->Upgrade("/ws", s.Host(), "http://" + s.Host())) << from;
  return c;
}

TEST(WebServerTest, ConnectionsAreBounded) {
  Served s = SeveralMachines();
  std::vector<std::unique_ptr<RawClient>> held;
  for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
    for (int i = 0; i < 8; ++i) held.push_back(OpenSession(s, from));
  }
  {
    RawClient ninth(s.port, "127.0.0.2");
    EXPECT_EQ(KeepAliveGet(ninth, s), "HTTP/1.1 503 Service Unavailable");
    RawClient elsewhere(s.port, "127.0.0.6");
    EXPECT_EQ(KeepAliveGet(elsewhere, s), "HTTP/1.1 503 Service Unavailable");
  }
  held.pop_back();
  std::string response;
  for (int i = 0; i < 50 && response != "HTTP/1.1 200 OK"; ++i) {
    response = StatusLine(Get(s.port, "/", s.Host()));
    if (response != "HTTP/1.1 200 OK") std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(response, "HTTP/1.1 200 OK");
  EXPECT_THAT(s.log(), HasSubstr("too many connections"));
}

// The share of one client holds by itself, far below the total: its ninth
// is refused while another client is served.
TEST(WebServerTest, OneClientGetsEightSlotsHoweverManyAreFree) {
  Served s = SeveralMachines();
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 8; ++i) held.push_back(OpenSession(s, "127.0.0.2"));
  RawClient ninth(s.port, "127.0.0.2");
  EXPECT_EQ(KeepAliveGet(ninth, s), "HTTP/1.1 503 Service Unavailable");
  RawClient other(s.port, "127.0.0.3");
  EXPECT_EQ(KeepAliveGet(other, s), "HTTP/1.1 200 OK");
}

// Every process of this machine is one client: whatever loopback addresses
// they use, together they hold one client's share.
TEST(WebServerTest, AllOfLoopbackIsOneClient) {
  Served s;
  std::vector<std::unique_ptr<RawClient>> held;
  for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
    for (int i = 0; i < 2; ++i) held.push_back(OpenSession(s, from));
  }
  RawClient owner(s.port, "127.0.0.1");
  EXPECT_EQ(KeepAliveGet(owner, s), "HTTP/1.1 503 Service Unavailable");
  held.pop_back();
  std::string response;
  for (int i = 0; i < 50 && response != "HTTP/1.1 200 OK"; ++i) {
    response = StatusLine(Get(s.port, "/", s.Host(), "", "127.0.0.9"));
    if (response != "HTTP/1.1 200 OK") std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(response, "HTTP/1.1 200 OK");
}

// A page whose peer has gone answers no ping: its session ends after the
// idle time and its slot comes back, so the owner gets in again. A page
// that answers keeps its session however long it sends nothing, and
// however full the server is.
TEST(WebServerTest, ASessionWhosePeerAnswersNoPingEndsAndGivesItsSlotBack) {
  Served s("", std::chrono::hours(1), [](WebServerOptions& o) {
    o.loopback_is_one_client = false;
    o.session_idle_timeout = std::chrono::milliseconds(600);
  });
  std::unique_ptr<RawClient> alive = OpenSession(s, "127.0.0.2");
  std::vector<std::unique_ptr<RawClient>> gone;
  for (int i = 0; i < 7; ++i) gone.push_back(OpenSession(s, "127.0.0.2"));
  {
    RawClient owner(s.port, "127.0.0.2");
    EXPECT_EQ(KeepAliveGet(owner, s), "HTTP/1.1 503 Service Unavailable");
  }
  // Three idle times: each of the others misses its ping's answer.
  EXPECT_GE(alive->AnswerPingsFor(std::chrono::milliseconds(1800)), 2);
  for (std::unique_ptr<RawClient>& g : gone) {
    g->ReadAll();
    EXPECT_TRUE(g->ClosedByServer());
  }
  EXPECT_FALSE(alive->closed());
  RawClient owner(s.port, "127.0.0.2");
  EXPECT_EQ(KeepAliveGet(owner, s), "HTTP/1.1 200 OK");
  EXPECT_GE(alive->AnswerPingsFor(std::chrono::milliseconds(700)), 1);
  EXPECT_FALSE(alive->closed());
}

// Whether the server closes `c` within 5 s, whatever of its last response
// is still unread.
bool ClosedWithin5s(RawClient& c) {
  c.ReadAll();  // up to the close, or 5 s
  return c.ClosedByServer();
}

struct KeepAliveCase {
  const char* name;
  bool loopback_is_one_client;
  const char* user;    // where the user's request comes from
  std::size_t closed;  // which of the held connections makes room for it
};

// Kept-alive connections that sit idle hold their slots, but not against
// the user: a checked request that finds the server full closes the
// oldest idle one (the oldest of its own client when its share is full)
// and is answered.
TEST(WebServerTest, IdleKeptAliveConnectionsDoNotKeepTheUserOut) {
  const KeepAliveCase cases[] = {
      {"every slot held by other machines", false, "127.0.0.6", 0},
      {"the user's own share full", false, "127.0.0.3", 8},
      {"this machine's processes on four addresses", true, "127.0.0.1", 24},
  };
  for (const KeepAliveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Served s("", std::chrono::hours(1),
             [&](WebServerOptions& o) { o.loopback_is_one_client = c.loopback_is_one_client; });
    std::vector<std::unique_ptr<RawClient>> held;
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
      for (int i = 0; i < 8; ++i) {
        held.push_back(std::make_unique<RawClient>(s.port, from));
        ASSERT_EQ(KeepAliveGet(*held.back(), s), "HTTP/1.1 200 OK") << from << " #" << i;
      }
    }
    RawClient user(s.port, c.user);
    EXPECT_EQ(KeepAliveGet(user, s), "HTTP/1.1 200 OK");
    EXPECT_TRUE(ClosedWithin5s(*held[c.closed]));
    EXPECT_THAT(s.log(), HasSubstr("closed an idle kept-alive connection"));
  }
}

// Connections that send nothing hold no slot: however many there are, from
// one address or several, the user's request is answered.
TEST(WebServerTest, IdleStrangersDoNotKeepTheUserOut) {
  const std::string token = "0123456789abcdef-token";
  Served s(token);
  std::vector<std::unique_ptr<RawClient>> idle;
  // Five addresses with 20 connections each give 100, well beyond both the 32 slots in total and
  // the 8 per address.
  for (const char* from : {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
    for (int i = 0; i < 20; ++i) {
      idle.push_back(std::make_unique<RawClient>(s.port, from));
      ASSERT_TRUE(idle.back()->connected());
    }
  }
  // Wrong or missing tokens take no slot either.
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(StatusLine(Get(s.port, "/", s.Host())), "HTTP/1.1 401 Unauthorized");
  }
  EXPECT_EQ(StatusLine(Get(s.port, "/?token=" + token, s.Host())), "HTTP/1.1 200 OK");
  // The oldest idle ones were closed to make room, the newest are still
  // waiting (for a few seconds).
  EXPECT_TRUE(idle.front()->ClosedByServer());
  EXPECT_FALSE(idle.back()->ClosedByServer());
  EXPECT_THAT(s.log(), HasSubstr("that sent no request"));
}

// Every bad request is answered, but a flood of them logs a few lines and
// a count, however the flood falls into the one-second windows.
TEST(WebServerTest, AFloodOfRefusedRequestsLogsAFewLines) {
  Served s;
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(StatusLine(Get(s.port, "/", "evil.example:80")), "HTTP/1.1 403 Forbidden");
  }
  // A proper request straight after the flood is still served, so limiting the log does not limit
  // the service.
  EXPECT_EQ(StatusLine(Get(s.port, "/", s.Host())), "HTTP/1.1 200 OK");
  const std::string log = s.log();
  std::size_t lines = 0;
  // Counts how often the phrase occurs; starting at + 1 moves the search past the match just
  // found.
  for (std::size_t at = log.find("foreign Host"); at != std::string::npos;
       at = log.find("foreign Host", at + 1)) {
    ++lines;
  }
  // The bounds are loose because the number of lines depends on how many windows the 60 requests
  // span. One line per refusal would give 60, so fewer than 30 proves that lines are being held
  // back.
  EXPECT_GE(lines, 5u);
  EXPECT_LT(lines, 30u);
}

TEST(WebServerTest, TwoHostOrOriginHeadersAreABadRequest) {
  Served s;
  const std::string host = s.Host();
  struct Case {
    std::string headers;
    std::string status;
  };
  const Case cases[] = {
      {"Host: " + host + "\r\n", "HTTP/1.1 200 OK"},
      {"Host: " + host + "\r\nHost: " + host + "\r\n", "HTTP/1.1 400 Bad Request"},
      {"Host: " + host + "\r\nHost: evil.example:80\r\n", "HTTP/1.1 400 Bad Request"},
      {"Host: evil.example:80\r\nHost: " + host + "\r\n", "HTTP/1.1 400 Bad Request"},
      {"Host: " + host + "\r\nOrigin: http://" + host + "\r\n", "HTTP/1.1 200 OK"},
      // Only the first would have been checked.
      {"Host: " + host + "\r\nOrigin: http://" + host + "\r\nOrigin: http://evil.example\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"Host: " + host + "\r\nOrigin: http://evil.example\r\nOrigin: http://" + host + "\r\n",
       "HTTP/1.1 400 Bad Request"},
  };
  for (const Case& c : cases) {
    RawClient client(s.port);
    client.Write("GET / HTTP/1.1\r\n" + c.headers + "Connection: close\r\n\r\n");
    EXPECT_EQ(StatusLine(client.ReadAll()), c.status) << c.headers;
  }
}

}  // namespace
}  // namespace zazo::web
