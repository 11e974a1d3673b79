#include "host/zazod/net/line_server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zazo::zazod {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Answers "ping" with "pong", closes on "bye" after "RPRT 0", and counts
// the lines and handlers it has seen and the threads it ran on. "slow"
// goes to a stand-in for the driver thread: the test answers it.
struct Counters {
  std::atomic<int> handlers_alive = 0;
  std::atomic<int> lines = 0;
  std::mutex mu;
  std::set<std::thread::id> threads;  // guarded by mu, as the two below
  LineReply* slow_reply = nullptr;
  ReplyDone* slow_done = nullptr;
  std::vector<std::string> queued;  // every line handed to the stand-in driver

  std::size_t thread_count() {
    std::lock_guard lock(mu);
    return threads.size();
  }
  // As the driver thread does once the request has run.
  bool AnswerSlow(const std::string& bytes, int code = 0) {
    std::lock_guard lock(mu);
    if (slow_done == nullptr) return false;
    slow_reply->bytes = bytes;
    slow_reply->code = code;
    std::exchange(slow_done, nullptr)->Done();
    return true;
  }
  bool slow_waiting() {
    std::lock_guard lock(mu);
    return slow_done != nullptr;
  }
};

// A reply far larger than any socket buffer, each of its 8-byte lines
// numbered, so that a part sent twice or left out shows where.
std::string BigReply() {
  constexpr std::size_t kLines = (8u << 20) / 8;
  std::string out;
  out.reserve(kLines * 8);
  char line[16];
  for (std::size_t i = 0; i < kLines; ++i) {
    std::snprintf(line, sizeof line, "%07zu\n", i);
    out += line;
  }
  return out;
}

class PingHandler : public LineHandler {
 public:
  explicit PingHandler(Counters& c) : c_(c) { ++c_.handlers_alive; }
  ~PingHandler() override { --c_.handlers_alive; }
  Disposition Handle(std::string_view line, LineReply& reply, ReplyDone& done) override {
    std::lock_guard lock(c_.mu);
    c_.threads.insert(std::this_thread::get_id());
    if (line == "slow" || line.starts_with("set ")) {
      c_.slow_reply = &reply;
      c_.slow_done = &done;
      c_.queued.emplace_back(line);
      return Disposition::kQueued;
    }
    reply = Answer(line);
    return Disposition::kAnswered;
  }
  // "set ..." lines overtake one another.
  bool Overtakes(std::string_view earlier, std::string_view later) override {
    return earlier.starts_with("set ") && later.starts_with("set ");
  }
  void AppendOvertakenReply(std::string_view line, int code, std::string& out) override {
    out += "was " + std::string(line) + " " + std::to_string(code) + "\n";
  }
  void AppendOverlongReply(std::string& out) const override { out += "RPRT -8\n"; }
  // "na" stands for a routine refusal the log leaves out.
  std::string RefusalForLog(int code) const override {
    return code == -11 ? std::string() : "RPRT " + std::to_string(code);
  }
  LineReply Answer(std::string_view line) {
    ++c_.lines;
    if (line == "ping") return {"pong\n"};
    if (line == "bye") return {"RPRT 0\n", true};
    if (line == "silent") return {};
    if (line == "big") return {BigReply()};
    if (line.starts_with("bad")) return {"RPRT -1\n", false, -1};
    if (line == "na") return {"RPRT -11\n", false, -11};
    return {"? " + std::to_string(line.size()) + "\n"};
  }

 private:
  Counters& c_;
};

// The test's log, which can hold the thread that logs the next disconnect
// until the test lets it go: that thread's loop then stays busy just after
// the close, as a loaded one may.
class HoldingLogger : public MemoryLogger {
 public:
  void Line(Severity severity, std::string_view text) override {
    MemoryLogger::Line(severity, text);
    if (text.find(" disconnected (") == std::string_view::npos) return;
    std::unique_lock lock(mu_);
    if (!hold_next_) return;
    hold_next_ = false;
    held_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return !held_; });
    held_ = false;
  }
  void HoldNextDisconnect() {
    std::lock_guard lock(mu_);
    hold_next_ = true;
  }
  void Release() {
    std::lock_guard lock(mu_);
    hold_next_ = held_ = false;
    changed_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  bool hold_next_ = false;
  bool held_ = false;
};

// Server on network loops of its own (one unless a test asks for more);
// the test talks to it with blocking sockets. With one loop, every handler
// and log line runs on its thread, and the test reads the log only after a
// round trip has ordered it.
class LineServerTest : public ::testing::Test {
 protected:
  void StartServer(std::size_t max_clients, unsigned loops = 1,
                   std::chrono::nanoseconds busy_poll = std::chrono::nanoseconds::zero(),
                   PeerAllowList allow = PeerAllowList()) {
    loops_ = std::make_unique<NetworkLoops>(loops, busy_poll);
    LineServerOptions options;
    options.allow = std::move(allow);
    options.name = "test";
    options.max_clients = max_clients;
    options.max_line = 64;
    options.idle_timeout = std::chrono::milliseconds(0);
    server_ = std::make_unique<LineServer>(
        *loops_, options,
        [this](const std::string&) { return std::make_unique<PingHandler>(counters_); }, log_);
    ASSERT_TRUE(server_->Listen("127.0.0.1", 0).ok());
    loops_->Start(nullptr);
  }
  void TearDown() override {
    log_.Release();
    if (server_) server_->Stop();
    counters_.AnswerSlow("");  // a request left at the stand-in driver
    if (loops_) loops_->Finish();
  }

  // From `from`, a loopback address of this machine.
  tcp::socket Connect(const char* from = "127.0.0.1") {
    tcp::socket s(client_io_);
    s.open(tcp::v4());
    s.bind(tcp::endpoint(asio::ip::make_address(from), 0));
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server_->port()));
    return s;
  }
  // Sends `bytes` and reads until `expect` bytes came, or 5 s passed (a
  // failing test must not hang the suite).
  static std::string Exchange(tcp::socket& s, const std::string& bytes, std::size_t expect) {
    asio::write(s, asio::buffer(bytes));
    std::string in;
    while (in.size() < expect) {
      pollfd p{s.native_handle(), POLLIN, 0};
      if (::poll(&p, 1, 5000) != 1) {
        ADD_FAILURE() << "no reply within 5 s; have '" << in << "'";
        break;
      }
      char chunk[256];
      boost::system::error_code ec;
      std::size_t n =
          s.read_some(asio::buffer(chunk, std::min(sizeof chunk, expect - in.size())), ec);
      if (ec) break;
      in.append(chunk, n);
    }
    return in;
  }
  // Whether the server closes `s` within 5 s (a server that keeps it open
  // fails the test instead of hanging it).
  static bool ClosedByServer(tcp::socket& s) {
    pollfd p{s.native_handle(), POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) return false;
    char c;
    boost::system::error_code ec;
    s.read_some(asio::buffer(&c, 1), ec);
    return ec == asio::error::eof || ec == asio::error::connection_reset;
  }
  // Runs `f` on the first loop's thread and waits for it.
  template <typename F>
  auto OnIo(F f) {
    std::packaged_task<decltype(f())()> task(f);
    auto result = task.get_future();
    asio::post(loops_->loop(0), [&task] { task(); });
    return result.get();
  }
  // Waits (bounded) until `done` holds; true if it does.
  template <typename F>
  static bool Eventually(F done) {
    for (int i = 0; i < 500 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }

  asio::io_context client_io_;
  Counters counters_;
  HoldingLogger log_;
  std::unique_ptr<NetworkLoops> loops_;
  std::unique_ptr<LineServer> server_;
};

TEST_F(LineServerTest, AnswersEachLineInOrderIncludingPipelinedOnes) {
  StartServer(4);
  tcp::socket s = Connect();
  EXPECT_EQ(Exchange(s, "ping\n", 5), "pong\n");
  EXPECT_EQ(Exchange(s, "ping\nsilent\nabc\nping\n", 14), "pong\n? 3\npong\n");
  // A line split over several segments is one line.
  asio::write(s, asio::buffer(std::string("pi")));
  EXPECT_EQ(Exchange(s, "ng\n", 5), "pong\n");
  EXPECT_EQ(Exchange(s, "bye\n", 7), "RPRT 0\n");
  EXPECT_TRUE(ClosedByServer(s));
  EXPECT_EQ(OnIo([this] { return counters_.handlers_alive.load(); }), 0);
}

// Connections spread over the loops and are served on each loop's own
// thread; a request at the driver holds up only its connection; Stop
// closes every connection on every loop, and one whose request is still at
// the driver keeps its handler until the reply comes back.
TEST_F(LineServerTest, SpreadsConnectionsOverTheLoopsAndClosesThemAllAtStop) {
  StartServer(8, 3);
  std::vector<tcp::socket> clients;
  for (int i = 0; i < 6; ++i) clients.push_back(Connect());
  for (tcp::socket& c : clients) EXPECT_EQ(Exchange(c, "ping\nabc\n", 9), "pong\n? 3\n");
  for (std::size_t i = 0; i < loops_->size(); ++i) EXPECT_EQ(loops_->seated(i), 2u) << i;
  EXPECT_EQ(counters_.thread_count(), 3u);

  asio::write(clients[0], asio::buffer(std::string("slow\nping\n")));
  ASSERT_TRUE(Eventually([this] {
    std::lock_guard lock(counters_.mu);
    return counters_.slow_done != nullptr;
  }));
  for (std::size_t i = 1; i < clients.size(); ++i) {
    EXPECT_EQ(Exchange(clients[i], "ping\n", 5), "pong\n") << i;
  }
  // Its reply, then the line after it, in order.
  EXPECT_TRUE(counters_.AnswerSlow("late\n"));
  EXPECT_EQ(Exchange(clients[0], "", 10), "late\npong\n");

  asio::write(clients[3], asio::buffer(std::string("slow\n")));
  ASSERT_TRUE(Eventually([this] {
    std::lock_guard lock(counters_.mu);
    return counters_.slow_done != nullptr;
  }));
  server_->Stop();
  for (tcp::socket& c : clients) EXPECT_TRUE(ClosedByServer(c));
  EXPECT_TRUE(Eventually([this] { return counters_.handlers_alive == 1; }));
  EXPECT_EQ(counters_.handlers_alive, 1);  // the one at the driver
  EXPECT_TRUE(counters_.AnswerSlow("too late\n"));
  EXPECT_TRUE(Eventually([this] { return counters_.handlers_alive == 0; }));
  for (std::size_t i = 0; i < loops_->size(); ++i) {
    EXPECT_TRUE(Eventually([&] { return loops_->seated(i) == 0; })) << i;
  }
}

// Loops that keep polling after each handler serve exactly as sleeping
// ones: a reply handed in from another thread (the driver's) still reaches
// a loop that is polling or one that has gone to sleep since, and Finish
// still ends each loop once its connections are gone.
TEST_F(LineServerTest, BusyPollingLoopsServeAndFinishAsSleepingOnesDo) {
  StartServer(8, 2, std::chrono::microseconds(200));
  std::vector<tcp::socket> clients;
  for (int i = 0; i < 4; ++i) clients.push_back(Connect());
  for (int round = 0; round < 50; ++round) {
    for (tcp::socket& c : clients) ASSERT_EQ(Exchange(c, "ping\nabc\n", 9), "pong\n? 3\n");
  }
  for (const char* pause : {"polling", "asleep"}) {
    asio::write(clients[1], asio::buffer(std::string("slow\nping\n")));
    ASSERT_TRUE(Eventually([this] {
      std::lock_guard lock(counters_.mu);
      return counters_.slow_done != nullptr;
    }));
    // Well past the window: the loop has almost surely gone to sleep.
    if (std::string(pause) == "asleep") std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(counters_.AnswerSlow("late\n"));
    EXPECT_EQ(Exchange(clients[1], "", 10), "late\npong\n") << pause;
  }
  server_->Stop();
  for (tcp::socket& c : clients) EXPECT_TRUE(ClosedByServer(c));
  loops_->Finish();  // returns: every loop ran out of work and ended
  EXPECT_EQ(counters_.handlers_alive, 0);
}

// Lines pipelined behind a request at the driver are read ahead: a run of
// lines that overtake one another reaches the driver as its last, and every
// line is still answered, in order, the overtaken ones with the code of the
// one that overtook them. A line that overtakes nothing waits its turn.
TEST_F(LineServerTest, LinesBehindARequestAtTheDriverOvertakeOneAnother) {
  StartServer(4);
  tcp::socket s = Connect();
  asio::write(s, asio::buffer(std::string("slow\nset 1\nset 2\nset 3\nping\nset 4\nset 5\n")));
  ASSERT_TRUE(Eventually([this] { return counters_.slow_waiting(); }));
  EXPECT_TRUE(counters_.AnswerSlow("late\n"));
  ASSERT_TRUE(Eventually([this] { return counters_.slow_waiting(); }));
  EXPECT_TRUE(counters_.AnswerSlow("done 3\n", -9));
  const std::string first = "late\nwas set 1 -9\nwas set 2 -9\ndone 3\npong\n";
  EXPECT_EQ(Exchange(s, "", first.size()), first);
  ASSERT_TRUE(Eventually([this] { return counters_.slow_waiting(); }));
  // "set 5" came behind "set 4" while that one was at the driver: it waits,
  // and is the next to go.
  EXPECT_TRUE(counters_.AnswerSlow("done 4\n"));
  ASSERT_TRUE(Eventually([this] { return counters_.slow_waiting(); }));
  EXPECT_TRUE(counters_.AnswerSlow("done 5\n"));
  EXPECT_EQ(Exchange(s, "", 14), "done 4\ndone 5\n");
  std::lock_guard lock(counters_.mu);
  EXPECT_EQ(counters_.queued, (std::vector<std::string>{"slow", "set 3", "set 4", "set 5"}));
  EXPECT_EQ(server_->overtaken(), 2u);
}

// A client far faster than the driver: however many lines come, at most
// one waits behind the one at the driver, every line is answered in order,
// and a client that shuts its side after its last line gets every answer
// before the close.
TEST_F(LineServerTest, APipeliningClientWaitsForAtMostOneRequestAndGetsEveryAnswer) {
  StartServer(4);
  tcp::socket s = Connect();
  std::string lines;
  for (int i = 0; i < 300; ++i) lines += "set " + std::to_string(i) + "\n";
  asio::write(s, asio::buffer(lines));
  s.shutdown(tcp::socket::shutdown_send);
  std::string in;
  for (int round = 0; round < 400; ++round) {
    if (!Eventually([this] { return counters_.slow_waiting(); })) break;
    std::string last;
    {
      std::lock_guard lock(counters_.mu);
      last = counters_.queued.back();
    }
    counters_.AnswerSlow("done " + last.substr(4) + "\n");
    if (last == "set 299") break;
  }
  // Every answer, then the close.
  for (;;) {
    pollfd p{s.native_handle(), POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) break;
    char chunk[4096];
    boost::system::error_code ec;
    const std::size_t n = s.read_some(asio::buffer(chunk), ec);
    if (ec) break;
    in.append(chunk, n);
  }
  std::string want;
  std::vector<std::string> sent;
  {
    std::lock_guard lock(counters_.mu);
    sent = counters_.queued;
  }
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), "set 299");
  for (int i = 0; i < 300; ++i) {
    const std::string line = "set " + std::to_string(i);
    want += (std::find(sent.begin(), sent.end(), line) != sent.end() ? "done " + line.substr(4)
                                                                     : "was " + line + " 0") +
            "\n";
  }
  EXPECT_EQ(in, want);
  // The driver saw only a few of them: each run behind one at the driver
  // is at most the read-ahead's bound.
  EXPECT_LT(sent.size(), 20u);
  EXPECT_EQ(server_->overtaken(), 300 - sent.size());
  EXPECT_TRUE(Eventually([this] { return counters_.handlers_alive == 0; }));
}

TEST_F(LineServerTest, RefusesAnOverlongLineAndCarriesOn) {
  StartServer(4);
  tcp::socket s = Connect();
  EXPECT_EQ(Exchange(s, std::string(65, 'x') + "\nping\n", 13), "RPRT -8\npong\n");
  EXPECT_EQ(Exchange(s, std::string(64, 'x') + "\n", 5), "? 64\n");
  // 100 kB without a newline: one refusal, the buffer stays bounded.
  EXPECT_EQ(Exchange(s, std::string(100000, 'y'), 8), "RPRT -8\n");
  EXPECT_EQ(Exchange(s, "yyy\nping\n", 5), "pong\n");
}

TEST_F(LineServerTest, BoundsTheClientsAndServesOthersWhileOneHangs) {
  StartServer(2);
  tcp::socket a = Connect();
  tcp::socket b = Connect();
  EXPECT_EQ(Exchange(a, "ping\n", 5), "pong\n");
  EXPECT_EQ(Exchange(b, "ping\n", 5), "pong\n");
  tcp::socket c = Connect();  // accepted by the kernel, then closed by us
  EXPECT_TRUE(ClosedByServer(c));
  // A half line on one connection does not hold up the other.
  asio::write(a, asio::buffer(std::string("pin")));
  EXPECT_EQ(Exchange(b, "ping\n", 5), "pong\n");
  a.close();
  // The slot comes free again once the server has seen a go.
  EXPECT_EQ(Exchange(b, "ping\n", 5), "pong\n");
  for (int i = 0; i < 100 && OnIo([this] { return server_->client_count(); }) != 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  tcp::socket d = Connect();
  EXPECT_EQ(Exchange(d, "ping\n", 5), "pong\n");
  std::vector<std::string> lines = OnIo([this] { return log_.lines; });
  auto has = [&](const std::string& text) {
    for (const std::string& l : lines) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("2 clients already connected"));
  EXPECT_TRUE(has("dropped a half line of 3 bytes"));
  EXPECT_TRUE(has("disconnected (closed by peer)"));
  EXPECT_TRUE(has("connected (1 of 2)"));
}

// One slot, two loops: a client that sees its connection close and
// connects again at once is served, even while the loop that closed the old
// connection is still busy after the close (held here in its log line, on
// a loop other than the accepting one). The slot is given back before the
// client can see the close, not some time after.
TEST_F(LineServerTest, AClientThatReconnectsTheMomentItSeesTheCloseIsServed) {
  StartServer(1, 2);
  // The first connection sits on the accepting loop; once it has gone, the
  // next is seated on the other loop.
  tcp::socket first = Connect();
  EXPECT_EQ(Exchange(first, "bye\n", 7), "RPRT 0\n");
  EXPECT_TRUE(ClosedByServer(first));
  ASSERT_TRUE(Eventually([this] { return loops_->seated(0) == 0; }));
  tcp::socket second = Connect();
  EXPECT_EQ(Exchange(second, "ping\n", 5), "pong\n");
  ASSERT_EQ(loops_->seated(1), 1u);

  log_.HoldNextDisconnect();
  EXPECT_EQ(Exchange(second, "bye\n", 7), "RPRT 0\n");
  EXPECT_TRUE(ClosedByServer(second));
  tcp::socket again = Connect();
  EXPECT_EQ(Exchange(again, "ping\n", 5), "pong\n");
  log_.Release();
  const std::vector<std::string> lines = log_.Lines();
  EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("already connected") != std::string::npos;
  }));
}

// The listening socket of `port` in this process: its send buffer is the
// one each connection it accepts starts with.
int ListeningSocketOn(std::uint16_t port) {
  for (int fd = 0; fd < 1024; ++fd) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    int listening = 0;
    socklen_t flag_length = sizeof listening;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0 ||
        a.sin_family != AF_INET || ntohs(a.sin_port) != port ||
        ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flag_length) != 0 || !listening) {
      continue;
    }
    return fd;
  }
  return -1;
}

// A reply of 8 MiB through a send buffer of a few kilobytes and a client
// that reads slowly: the first write takes a part, and the rest follows
// from where it stopped, every byte once, in order; the connection then
// goes on as before.
TEST_F(LineServerTest, AReplyLargerThanTheSocketBufferArrivesWholeAndOnce) {
  StartServer(2);
  const int listener = ListeningSocketOn(server_->port());
  ASSERT_GE(listener, 0);
  const int small = 16 * 1024;
  ASSERT_EQ(::setsockopt(listener, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  tcp::socket s = Connect();
  const int small_receive = 16 * 1024;
  ASSERT_EQ(
      ::setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVBUF, &small_receive, sizeof small_receive),
      0);
  asio::write(s, asio::buffer(std::string("big\nping\n")));
  const std::string want = BigReply() + "pong\n";
  std::string in;
  std::vector<char> chunk(64 * 1024);
  for (int reads = 0; in.size() < want.size(); ++reads) {
    // Slow at first: the server finds the buffer full and waits.
    if (reads < 20) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pollfd p{s.native_handle(), POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) break;
    boost::system::error_code ec;
    const std::size_t n = s.read_some(
        asio::buffer(chunk.data(), std::min(chunk.size(), want.size() - in.size())), ec);
    if (ec) break;
    in.append(chunk.data(), n);
  }
  ASSERT_EQ(in.size(), want.size());
  const auto [mine, theirs] = std::mismatch(in.begin(), in.end(), want.begin());
  EXPECT_TRUE(mine == in.end()) << "first difference at byte " << (mine - in.begin()) << ": '"
                                << std::string(mine, mine + std::min<long>(8, in.end() - mine))
                                << "' instead of '"
                                << std::string(theirs,
                                               theirs + std::min<long>(8, want.end() - theirs))
                                << "'";
  EXPECT_EQ(Exchange(s, "ping\n", 5), "pong\n");
}

// A client whose address is not allowed is closed before it takes a slot
// and logged; an allowed one is served beside it. (The test trusts no
// loopback address by default so that it can stay on this machine.)
TEST_F(LineServerTest, ClosesClientsFromAddressesNotAllowed) {
  PeerAllowList allow(false);
  ASSERT_TRUE(allow.Add("127.0.0.2").ok());
  StartServer(1, 1, std::chrono::nanoseconds::zero(), std::move(allow));
  tcp::socket stranger = Connect("127.0.0.1");
  EXPECT_TRUE(ClosedByServer(stranger));
  tcp::socket friendly = Connect("127.0.0.2");
  EXPECT_EQ(Exchange(friendly, "ping\n", 5), "pong\n");  // the one slot was still free
  EXPECT_EQ(OnIo([this] { return server_->client_count(); }), 1u);
  const std::vector<std::string> lines = OnIo([this] { return log_.lines; });
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("refused 127.0.0.1:") != std::string::npos &&
           l.ends_with("not on this machine and not in --allow");
  }));
}

TEST_F(LineServerTest, LogsEachRefusalWithTheRequestMadePrintable) {
  StartServer(4);
  tcp::socket s = Connect();
  EXPECT_EQ(Exchange(s, std::string("bad\x01\xff x\n", 8), 8), "RPRT -1\n");
  EXPECT_EQ(Exchange(s, "bad " + std::string(59, 'y') + "\n", 8), "RPRT -1\n");
  EXPECT_EQ(Exchange(s, "na\n", 9), "RPRT -11\n");
  std::vector<std::string> lines = OnIo([this] { return log_.lines; });
  std::vector<std::string> refusals;
  for (const std::string& l : lines) {
    if (l.find("refused") != std::string::npos) refusals.push_back(l.substr(l.find(": '")));
  }
  EXPECT_EQ(refusals, (std::vector<std::string>{
                          ": 'bad\\x01\\xff x' refused: RPRT -1",
                          ": 'bad " + std::string(56, 'y') + "...' refused: RPRT -1",
                      }));
}

// A client flooding refused lines gets a few log lines and a count of the
// rest (however the flood falls into the one-second windows).
TEST_F(LineServerTest, AFloodOfRefusalsLogsAFewLinesAndCountsTheRest) {
  StartServer(4);
  tcp::socket s = Connect();
  std::string flood;
  for (int i = 0; i < 100; ++i) flood += "bad\n";
  std::string expect;
  for (int i = 0; i < 100; ++i) expect += "RPRT -1\n";
  EXPECT_EQ(Exchange(s, flood, expect.size()), expect);
  s.close();
  std::vector<std::string> lines;
  for (int i = 0; i < 500; ++i) {
    lines = OnIo([this] { return log_.lines; });
    if (!lines.empty() && lines.back().find("disconnected") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  int logged = 0;
  long counted = 0;
  for (const std::string& l : lines) {
    if (l.find("'bad' refused") != std::string::npos) ++logged;
    if (const auto at = l.find(" more refusals not logged"); at != std::string::npos) {
      counted += std::stol(l.substr(l.rfind(": ", at) + 2));
    }
  }
  EXPECT_EQ(logged, 5);
  EXPECT_EQ(counted, 95);
}

TEST_F(LineServerTest, VerboseLogsEveryRequestWithItsReply) {
  struct Case {
    Verbosity verbosity;
    bool logged;
  };
  for (const Case c : {Case{Verbosity::kNormal, false}, Case{Verbosity::kRequests, true},
                       Case{Verbosity::kDriverCalls, true}}) {
    SCOPED_TRACE(static_cast<int>(c.verbosity));
    log_.set_verbosity(c.verbosity);
    if (!server_) StartServer(4);
    tcp::socket s = Connect();
    EXPECT_EQ(Exchange(s, "ping\n", 5), "pong\n");
    const std::vector<std::string> lines = OnIo([this] { return log_.lines; });
    const bool found = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.ends_with(": 'ping' -> 'pong\\x0a'");
    });
    EXPECT_EQ(found, c.logged);
    OnIo([this] {
      log_.lines.clear();
      return 0;
    });
  }
}

TEST_F(LineServerTest, ListenReportsABusyPort) {
  StartServer(1);
  LineServer other(
      *loops_, {.name = "other"}, [](const std::string&) { return nullptr; }, log_);
  const Status busy = other.Listen("127.0.0.1", server_->port());
  EXPECT_EQ(busy.code(), StatusCode::kAlreadyInUse);
  EXPECT_NE(busy.message().find("cannot listen on 127.0.0.1:"), std::string::npos)
      << busy.message();
  const Status bad = other.Listen("not-an-address", 0);
  EXPECT_EQ(bad.code(), StatusCode::kInvalidArgument);
  EXPECT_EQ(bad.message(), "bad address 'not-an-address'");
}

}  // namespace
}  // namespace zazo::zazod
