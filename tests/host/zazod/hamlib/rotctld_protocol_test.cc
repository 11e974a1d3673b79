/*
 * Drives the rotctld line protocol through RotctldSession and checks replies, driver calls and log
 * lines. Sessions share one RotorService, which rounds targets to whole degrees and decides who
 * may move the rotor. A connection's first target is a one-shot and its second starts tracking; a
 * stop, a park or the tracker's departure ends it. While one connection tracks, others may read
 * and stop but not redirect, unless shared control is on. Because targets are counted for each
 * connection, the order of lines decides which driver calls a test expects.
 */
#include "host/zazod/hamlib/rotctld_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/zazod/driver/inline_driver_lane.h"
#include "support/fake_driver_port.h"

namespace zazo::zazod {
namespace {

using testing::FakeDriverPort;
using Call = FakeDriverPort::Call;

// The service is built on first use and not in the constructor, so that a test can change config_
// before the service is given it.
class RotctldTest : public ::testing::Test {
 protected:
  // This is the "in 5 s" that the parking log line shows.
  RotctldTest() { config_.park_time = 5; }
  // Builds the service and its lane together, so lane_ is null until this has run once.
  RotorService& rotor() {
    if (!rotor_) {
      rotor_ = std::make_unique<RotorService>(driver_, config_, log_);
      lane_ = std::make_unique<InlineDriverLane>(SnapshotPublisher::Parts{rotor_.get()});
    }
    return *rotor_;
  }
  std::unique_ptr<RotctldSession> NewSession(std::string name = {}) {
    // Has to come before lane_ is dereferenced, because this call is what creates the lane on
    // first use.
    RotorService& r = rotor();
    // Ids count up from 1 in the order of creation, and an unnamed connection is later shown by
    // its id.
    return std::make_unique<RotctldSession>(*lane_, r, next_id_++, std::move(name));
  }
  std::string Send(RotctldSession& s, std::string_view line) { return s.HandleLine(line).bytes; }

  FakeDriverPort driver_;
  RotorConfig config_;
  MemoryLogger log_;
  std::unique_ptr<RotorService> rotor_;
  // Declared after rotor_ so that it is destroyed first, while the service it points to still
  // exists.
  std::unique_ptr<InlineDriverLane> lane_;
  SessionId next_id_ = 1;
};

// The expected driver calls are listed with each line, so a right reply with a wrong or surplus
// hardware action still fails.
struct Exchange {
  std::string line;
  std::string reply;
  std::vector<Call> calls;  // driver calls this line makes
};

TEST_F(RotctldTest, AnswersEveryRequestAsHamlibsDaemonDoes) {
  driver_.azimuth = 270;
  driver_.elevation = 45;
  const Exchange cases[] = {
      {"p", "270.00\n45.00\n", {FakeDriverPort::Rotor(ROTOR_GET_POSITION)}},
      {"\\get_pos", "270.00\n45.00\n", {FakeDriverPort::Rotor(ROTOR_GET_POSITION)}},
      {"p\r", "270.00\n45.00\n", {FakeDriverPort::Rotor(ROTOR_GET_POSITION)}},
      {"+p",
       "get_pos:\nAzimuth: 270.00\nElevation: 45.00\nRPRT 0\n",
       {FakeDriverPort::Rotor(ROTOR_GET_POSITION)}},
      {";p",
       "get_pos:;Azimuth: 270.00;Elevation: 45.00;RPRT 0\n",
       {FakeDriverPort::Rotor(ROTOR_GET_POSITION)}},
      {"P 270.000000 45.000000", "RPRT 0\n", {FakeDriverPort::Rotor(ROTOR_SET_TARGET, 270, 45)}},
      {"|\\set_pos 135.6 22.4",
       "set_pos: 135.6 22.4|RPRT 0\n",
       {FakeDriverPort::Rotor(ROTOR_START_TRACKING),
        FakeDriverPort::Rotor(ROTOR_SET_TARGET, 136, 22)}},
      {"P +10 +20.5", "RPRT 0\n", {FakeDriverPort::Rotor(ROTOR_SET_TARGET, 10, 21)}},
      {"_", "Zelmoor rotor (zazod)\n", {}},
      {"+_", "get_info:\nInfo: Zelmoor rotor (zazod)\nRPRT 0\n", {}},
      {"", "", {}},
      {"#comment", "", {}},
  };
  auto session = NewSession();
  for (const Exchange& c : cases) {
    SCOPED_TRACE(c.line);
    driver_.calls.clear();
    EXPECT_EQ(Send(*session, c.line), c.reply);
    EXPECT_EQ(driver_.calls, c.calls);
  }
}

// A fault refuses whatever would start a movement, and position and status as well, but a stop
// still goes through to the driver.
TEST_F(RotctldTest, RefusesWhatNeedsAMovingRotorWhileNothingCanMoveIt) {
  std::string fault = "no tick";
  // The reader captures fault by reference, so clearing the string later lifts the fault without a
  // new reader.
  rotor().set_fault_reader([&] {
    return fault.empty() ? zazo::Status::Ok()
                         : zazo::Status::Error(zazo::StatusCode::kUnavailable, fault);
  });
  driver_.azimuth = 120;
  const Exchange cases[] = {
      {"P 10 10", "RPRT -9\n", {}},
      {"P 11 10", "RPRT -9\n", {}},  // a second target does not start tracking either
      {"+P 12 10", "set_pos: 12 10\nRPRT -9\n", {}},
      {"K", "RPRT -9\n", {}},
      // s answers from one snapshot, its fault and its status word of one
      // moment (this lane takes the snapshot fresh, position and all).
      {"s", "RPRT -9\n", {FakeDriverPort::Rotor(ROTOR_GET_POSITION)}},
      // No position either: with nothing moving it, a reading means nothing.
      {"p", "RPRT -9\n", {FakeDriverPort::Rotor(ROTOR_GET_POSITION)}},
      {"S", "RPRT 0\n", {FakeDriverPort::Rotor(ROTOR_STOP_TRACKING)}},
  };
  auto session = NewSession();
  for (const Exchange& c : cases) {
    SCOPED_TRACE(c.line);
    driver_.calls.clear();
    EXPECT_EQ(Send(*session, c.line), c.reply);
    EXPECT_EQ(driver_.calls, c.calls);
  }
  EXPECT_FALSE(rotor().tracking());
  fault.clear();
  // This is the first target accepted since the stop, so it counts as a one-shot and the status
  // reads IDLE, not TRACKING.
  EXPECT_EQ(Send(*session, "P 10 10"), "RPRT 0\n");
  EXPECT_EQ(Send(*session, "s"), "IDLE\n");
  std::vector<std::string> rotor_lines;
  for (const std::string& line : log_.lines) {
    if (line.find("refusing") != std::string::npos || line.find("can move") != std::string::npos) {
      rotor_lines.push_back(line);
    }
  }
  // Several targets were refused, but the log has one line for the start of the fault and one for
  // its end.
  EXPECT_EQ(rotor_lines, (std::vector<std::string>{"rotor: refusing targets: no tick",
                                                   "rotor: can move again"}));
}

// Azimuth must lie within -180 to 450 and elevation within 0 to 180, so -181 and 181 are just
// outside. As in rigctld, -1 marks a bad argument, -11 a known command that is not available and
// -4 an unknown one. M takes the direction numbers 2, 4, 8 and 16 or a name, which is why 3 and 32
// are refused.
TEST_F(RotctldTest, RefusesBadInputWithoutTouchingTheDriver) {
  const Exchange cases[] = {
      {"P 1000 45", "RPRT -1\n", {}},
      {"+P 1000 45", "set_pos: 1000 45\nRPRT -1\n", {}},
      {"P -181 0", "RPRT -1\n", {}},
      {"P 90 181", "RPRT -1\n", {}},
      {"P 90 -1", "RPRT -1\n", {}},
      {"P abc 10", "RPRT -1\n", {}},
      {"P 10abc 10", "RPRT -1\n", {}},
      {"P ++10 0", "RPRT -1\n", {}},
      {"P +-10 0", "RPRT -1\n", {}},
      {"P + 0", "RPRT -1\n", {}},
      {"P 10+ 0", "RPRT -1\n", {}},
      {"P nan 10", "RPRT -1\n", {}},
      {"P inf 10", "RPRT -1\n", {}},
      {"P 90", "RPRT -1\n", {}},
      {"P", "RPRT -1\n", {}},
      {"P 90 45 p", "RPRT -1\n", {}},
      {"P " + std::string(300, '1') + " 10", "RPRT -1\n", {}},
      {"p extra", "RPRT -1\n", {}},
      {"Z", "RPRT -4\n", {}},
      {"+Z", "Z:\nRPRT -4\n", {}},
      {"\\foo_bar", "RPRT -4\n", {}},
      {"\\" + std::string(2000, 'a'), "RPRT -4\n", {}},
      {"+M 3 50", "move: 3 50\nRPRT -1\n", {}},
      {"M 32 50", "RPRT -1\n", {}},
      {"M 8", "RPRT -1\n", {}},
      {"M 8 fast", "RPRT -1\n", {}},
      {"M SIDEWAYS 1", "RPRT -1\n", {}},
      {"P 161,35,1 35", "RPRT -1\n", {}},
      {"P 161.3,5 35", "RPRT -1\n", {}},
      {"\\pause 1", "RPRT -11\n", {}},
      {"\x8c 1", "RPRT -11\n", {}},
      {"\\lonlat2loc 1 2 6", "RPRT -11\n", {}},
      {"R 1", "RPRT -11\n", {}},
      {std::string("p\0", 2), "RPRT -1\n", {}},
      {"\x01\x02\x03", "RPRT -1\n", {}},
      {"\xff\xfe", "RPRT -4\n", {}},
  };
  auto session = NewSession();
  for (const Exchange& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.line));
    driver_.calls.clear();
    EXPECT_EQ(Send(*session, c.line), c.reply);
    EXPECT_EQ(driver_.calls, c.calls);
  }
}

// The plain form has two bare lines, then keys, and stops at done. The extended form replaces most
// keys with labels but keeps rot_type and done as they are, and adds an RPRT line.
TEST_F(RotctldTest, DumpStateIsWhatNetRotctlReads) {
  auto session = NewSession();
  EXPECT_EQ(Send(*session, "\\dump_state"),
            "1\n1\nmin_az=-180.000000\nmax_az=450.000000\nmin_el=0.000000\nmax_el=180.000000\n"
            "south_zero=0\nrot_type=AzEl\ndone\n");
  EXPECT_EQ(Send(*session, "+\\dump_state"),
            "dump_state:\nrotctld Protocol Ver: 1\nRotor Model: 1\n"
            "Minimum Azimuth: -180.000000\nMaximum Azimuth: 450.000000\n"
            "Minimum Elevation: 0.000000\nMaximum Elevation: 180.000000\nSouth Zero: 0\n"
            "rot_type=AzEl\ndone\nRPRT 0\n");
  // Every reply line stays inside the NET client's 64-byte line buffer.
  std::string block = Send(*session, "\\dump_state");
  std::size_t start = 0;
  for (std::size_t nl; (nl = block.find('\n', start)) != std::string::npos; start = nl + 1) {
    EXPECT_LT(nl - start, 64u);
  }
  EXPECT_TRUE(driver_.calls.empty());
}

// HandleLine only reports that the connection should close; it does not end the session itself, so
// one session can serve both spellings.
TEST_F(RotctldTest, QuitClosesWithoutAReply) {
  auto session = NewSession();
  for (std::string_view q : {"q", "Q"}) {
    LineReply r = session->HandleLine(q);
    EXPECT_EQ(r.bytes, "");
    EXPECT_TRUE(r.close);
  }
}

// Stall flags are added after the IDLE or TRACKING word, so both can show at once. The two targets
// in the middle are what turns IDLE into TRACKING.
TEST_F(RotctldTest, StatusNamesStallsAndTracking) {
  auto session = NewSession();
  driver_.status = STALL_AZIM | STALL_ELEV;
  EXPECT_EQ(Send(*session, "s"), "IDLE STALL_AZIM STALL_ELEV\n");
  driver_.status = 0;
  Send(*session, "P 10 10");
  Send(*session, "P 11 10");
  EXPECT_EQ(Send(*session, "+\\get_status"), "get_status:\nStatus flags: TRACKING\nRPRT 0\n");
}

TEST_F(RotctldTest, DecimalCommasAreTakenAsPoints) {
  // Gpredict's "P %.2f %.2f" in a comma locale.
  auto session = NewSession();
  EXPECT_EQ(Send(*session, "P 161,35 35,71"), "RPRT 0\n");
  EXPECT_EQ(Send(*session, "+P 20,4 0,0"), "set_pos: 20,4 0,0\nRPRT 0\n");
  // The fractions survive until rounding: 35,71 becomes 36 while 161,35 becomes 161. The second
  // target also starts tracking.
  EXPECT_EQ(driver_.calls, (std::vector<Call>{FakeDriverPort::Rotor(ROTOR_SET_TARGET, 161, 36),
                                              FakeDriverPort::Rotor(ROTOR_START_TRACKING),
                                              FakeDriverPort::Rotor(ROTOR_SET_TARGET, 20, 0)}));
}

// A move targets the end stop of one axis and keeps the other axis where it was last sent. Only
// the first move reads the position, as there is no target to build on yet: it keeps elevation 30,
// and M 16 then reuses that 30. Repeated moves do not start tracking, unlike repeated P lines.
TEST_F(RotctldTest, MoveTurnsByHandToTheEndOfTravel) {
  // The order is lowest and highest azimuth, then lowest and highest elevation. The values differ
  // from the default limits, so the targets below can only come from here.
  config_.end_stops = {-170, 440, 2, 178};
  driver_.azimuth = 100;
  driver_.elevation = 30;
  const Exchange cases[] = {
      {"M 8 50",
       "RPRT 0\n",
       {FakeDriverPort::Rotor(ROTOR_GET_POSITION),
        FakeDriverPort::Rotor(ROTOR_SET_TARGET, -170, 30)}},
      {"M 16 -1", "RPRT 0\n", {FakeDriverPort::Rotor(ROTOR_SET_TARGET, 440, 30)}},
      {"+M 2 100", "move: 2 100\nRPRT 0\n", {FakeDriverPort::Rotor(ROTOR_SET_TARGET, 440, 178)}},
      {"\\move 4 1", "RPRT 0\n", {FakeDriverPort::Rotor(ROTOR_SET_TARGET, 440, 2)}},
      {"M CCW 5", "RPRT 0\n", {FakeDriverPort::Rotor(ROTOR_SET_TARGET, -170, 2)}},
      {"M UP 5", "RPRT 0\n", {FakeDriverPort::Rotor(ROTOR_SET_TARGET, -170, 178)}},
      // The speed is not used: the rotor has one.
      {"M RIGHT 200", "RPRT 0\n", {FakeDriverPort::Rotor(ROTOR_SET_TARGET, 440, 178)}},
  };
  auto session = NewSession();
  for (const Exchange& c : cases) {
    SCOPED_TRACE(c.line);
    driver_.calls.clear();
    EXPECT_EQ(Send(*session, c.line), c.reply);
    EXPECT_EQ(driver_.calls, c.calls);
  }
  EXPECT_NE(Send(*session, "\\dump_caps").find("Can Move: Y (to the end of travel"),
            std::string::npos);
}

// --- The tracking rule ---------------------------------------------------

TEST_F(RotctldTest, OneShotTargetDrivesThereAndStaysAfterTheClientLeaves) {
  {
    // The inner block ends the session before the checks, as a closed connection would. The call
    // list then shows that leaving after one target sends no stop.
    auto session = NewSession();
    EXPECT_EQ(Send(*session, "\\dump_state").empty(), false);
    EXPECT_EQ(Send(*session, "P 270.000000 45.000000"), "RPRT 0\n");
    EXPECT_EQ(session->HandleLine("q").close, true);
  }  // connection gone
  EXPECT_EQ(driver_.calls, (std::vector<Call>{FakeDriverPort::Rotor(ROTOR_SET_TARGET, 270, 45)}));
  EXPECT_FALSE(rotor().tracking());
}

// The second target starts tracking even though it repeats the first one; what counts is that the
// connection sent two. The p in between does not reset the count.
TEST_F(RotctldTest, ATrackerStartsTrackingAndItsDepartureStopsIt) {
  auto tracker = NewSession();
  Send(*tracker, "P 180.00 45.00");
  Send(*tracker, "p");
  Send(*tracker, "P 180.00 45.00");  // Gpredict re-sends while away
  Send(*tracker, "P 20.40 0.00");
  EXPECT_TRUE(rotor().tracking());
  tracker.reset();  // disconnect, as when Gpredict is closed mid-pass
  EXPECT_EQ(driver_.calls, (std::vector<Call>{
                               FakeDriverPort::Rotor(ROTOR_SET_TARGET, 180, 45),
                               FakeDriverPort::Rotor(ROTOR_GET_POSITION),
                               FakeDriverPort::Rotor(ROTOR_START_TRACKING),
                               FakeDriverPort::Rotor(ROTOR_SET_TARGET, 180, 45),
                               FakeDriverPort::Rotor(ROTOR_SET_TARGET, 20, 0),
                               FakeDriverPort::Rotor(ROTOR_STOP_TRACKING),
                           }));
  EXPECT_FALSE(rotor().tracking());
  ASSERT_FALSE(log_.lines.empty());
  // 270/0 is the park position in force when a test sets none.
  EXPECT_EQ(log_.lines.back(),
            "rotor: tracking ended: the tracking client left; parking at 270/0 in 5 s");
}

// A stop clears the connection's target count, so 14/10 is a one-shot once more and only 16/10
// brings tracking back.
TEST_F(RotctldTest, StopEndsTrackingAndAFreshPairOfTargetsStartsItAgain) {
  auto tracker = NewSession();
  Send(*tracker, "P 10 10");
  Send(*tracker, "P 12 10");
  EXPECT_EQ(Send(*tracker, "S"), "RPRT 0\n");  // Gpredict's disengage
  EXPECT_FALSE(rotor().tracking());
  driver_.calls.clear();
  Send(*tracker, "P 14 10");  // one target after a stop is a one-shot again
  EXPECT_FALSE(rotor().tracking());
  Send(*tracker, "P 16 10");
  EXPECT_TRUE(rotor().tracking());
  tracker.reset();
  EXPECT_EQ(driver_.calls, (std::vector<Call>{
                               FakeDriverPort::Rotor(ROTOR_SET_TARGET, 14, 10),
                               FakeDriverPort::Rotor(ROTOR_START_TRACKING),
                               FakeDriverPort::Rotor(ROTOR_SET_TARGET, 16, 10),
                               FakeDriverPort::Rotor(ROTOR_STOP_TRACKING),
                           }));
}

// Two sessions track and a third sends a single target. The one-shot client and the first tracker
// leave without a driver call, and the stop is sent when the second tracker goes.
TEST_F(RotctldTest, TrackingLastsUntilTheLastTrackerLeaves) {
  rotor().set_shared_control(true);  // several trackers only with shared control
  auto a = NewSession();
  auto b = NewSession();
  auto oneshot = NewSession();
  Send(*a, "P 10 10");
  Send(*a, "P 11 10");
  Send(*b, "P 12 10");
  Send(*b, "P 13 10");
  Send(*oneshot, "P 90 0");
  driver_.calls.clear();
  oneshot.reset();
  a.reset();
  EXPECT_TRUE(rotor().tracking());
  EXPECT_TRUE(driver_.calls.empty());
  b.reset();
  EXPECT_EQ(driver_.calls, (std::vector<Call>{FakeDriverPort::Rotor(ROTOR_STOP_TRACKING)}));
}

// --- The owner rule ------------------------------------------------------

TEST_F(RotctldTest, WhileOneConnectionTracksTheOthersMayReadAndStopButNotRedirect) {
  auto owner = NewSession("rotctld 127.0.0.1:1000");
  auto other = NewSession("rotctld 127.0.0.1:2000");
  Send(*owner, "P 180 45");
  Send(*owner, "P 181 45");
  ASSERT_TRUE(rotor().tracking());
  EXPECT_EQ(rotor().owner_name(), "rotctld 127.0.0.1:1000");
  driver_.calls.clear();
  const Exchange refused[] = {
      {"P 90 0", "RPRT -9\n", {}},
      {"+P 90 0", "set_pos: 90 0\nRPRT -9\n", {}},
      {"K", "RPRT -9\n", {}},
      {"M 8 50", "RPRT -9\n", {}},
      {"P 1000 0", "RPRT -1\n", {}},  // a bad target is still a bad target
      {"p", "0.00\n0.00\n", {FakeDriverPort::Rotor(ROTOR_GET_POSITION)}},
  };
  for (const Exchange& c : refused) {
    SCOPED_TRACE(c.line);
    driver_.calls.clear();
    EXPECT_EQ(Send(*other, c.line), c.reply);
    EXPECT_EQ(driver_.calls, c.calls);
  }
  // The refused connection is named in the log once, with the owner.
  const std::string told =
      "rotor: refusing targets from rotctld 127.0.0.1:2000: rotctld 127.0.0.1:1000 is tracking "
      "(a stop from anyone ends it)";
  // Several settings were refused above, but the notice is given once for this spell of tracking.
  EXPECT_EQ(std::count(log_.lines.begin(), log_.lines.end(), told), 1);
  // The owner carries on; a stop from the other ends its tracking.
  EXPECT_EQ(Send(*owner, "P 182 45"), "RPRT 0\n");
  EXPECT_EQ(Send(*other, "S"), "RPRT 0\n");
  EXPECT_FALSE(rotor().tracking());
  EXPECT_EQ(rotor().owner_name(), "");
  EXPECT_EQ(Send(*other, "P 90 0"), "RPRT 0\n");
  // The stop forgot every target: the owner tracks again after two more,
  // and the other is refused, and told, again.
  Send(*owner, "P 1 1");
  Send(*owner, "P 2 1");
  // The new spell of tracking starts a new notice, which brings the count to two.
  EXPECT_EQ(Send(*other, "P 90 0"), "RPRT -9\n");
  EXPECT_EQ(std::count(log_.lines.begin(), log_.lines.end(), told), 2);
}

TEST_F(RotctldTest, TheOwnersDepartureOrStopReleasesTheRotor) {
  auto other = NewSession();
  for (const char* release : {"S", "q"}) {
    SCOPED_TRACE(release);
    auto owner = NewSession();
    Send(*owner, "P 10 10");
    Send(*owner, "P 11 10");
    EXPECT_EQ(Send(*other, "P 12 10"), "RPRT -9\n");
    // S leaves the connection open and q asks for it to be closed. The session is destroyed only
    // in the second case, as the connection's handler would do.
    if (LineReply r = owner->HandleLine(release); r.close) owner.reset();
    EXPECT_EQ(Send(*other, "P 12 10"), "RPRT 0\n");
    // Clears the target count of the other connection. Without it, its target in the next pass
    // would be a second one and would make it the tracker itself.
    EXPECT_EQ(Send(*other, "S"), "RPRT 0\n");
  }
  // Unnamed connections are named by their id.
  auto owner = NewSession();
  Send(*owner, "P 10 10");
  Send(*owner, "P 11 10");
  // The first session has id 1 and the two owners in the loop have 2 and 3, so this one is 4.
  EXPECT_EQ(rotor().owner_name(), "connection 4");
}

// One connection is tracking, yet the other may set targets and move by hand, and no owner is
// reported.
TEST_F(RotctldTest, SharedControlLetsAnyConnectionRedirect) {
  rotor().set_shared_control(true);
  auto a = NewSession();
  auto b = NewSession();
  Send(*a, "P 10 10");
  Send(*a, "P 11 10");
  EXPECT_EQ(Send(*b, "P 12 10"), "RPRT 0\n");
  EXPECT_EQ(Send(*b, "M 8 10"), "RPRT 0\n");
  EXPECT_EQ(rotor().owner_name(), "");
}

// Park with no tracking on just sets the park target. During tracking the stop goes out first and
// then the target, so the rotor is no longer tracking when it gets the park position.
TEST_F(RotctldTest, ParkTargetsTheParkPositionAndEndsTracking) {
  config_.park_azim = -90;
  config_.park_elev = 5;
  auto session = NewSession();
  EXPECT_EQ(Send(*session, "K"), "RPRT 0\n");
  Send(*session, "P 10 10");
  Send(*session, "P 11 10");
  driver_.calls.clear();
  EXPECT_EQ(Send(*session, "+K"), "park:\nRPRT 0\n");
  EXPECT_FALSE(rotor().tracking());
  EXPECT_EQ(driver_.calls, (std::vector<Call>{FakeDriverPort::Rotor(ROTOR_STOP_TRACKING),
                                              FakeDriverPort::Rotor(ROTOR_SET_TARGET, -90, 5)}));
}

TEST_F(RotctldTest, ParkUsesTheParkSettingsInForceWhenAsked) {
  // The setup dialogs may save new park settings while the daemon runs.
  std::int16_t saved_azim = 100;
  // The reader looks at saved_azim when it is called, so the second K sees 120 without a restart.
  // Its 9 seconds also replace the fixture's 5 in the log line.
  rotor().set_park_reader([&](RotorConfig& c) {
    c.park_azim = saved_azim;
    c.park_time = 9;
  });
  auto session = NewSession();
  Send(*session, "K");
  saved_azim = 120;
  Send(*session, "K");
  Send(*session, "P 1 1");
  Send(*session, "P 2 1");
  Send(*session, "S");
  EXPECT_EQ(driver_.calls[0], FakeDriverPort::Rotor(ROTOR_SET_TARGET, 100, 0));
  EXPECT_EQ(driver_.calls[1], FakeDriverPort::Rotor(ROTOR_SET_TARGET, 120, 0));
  // The settings in force are used for the parking announced after a stop as well as for K.
  EXPECT_EQ(log_.lines.back(), "rotor: stopped by a client; parking at 120/0 in 9 s");
}

TEST_F(RotctldTest, DumpStateAndPFollowANewCalibration) {
  // The wizard calibrated elevation to 0..88 and the setup ended.
  rotor().set_limits_reader([](RotorConfig& c) { c.max_el = 88; });
  // Applies the new limit through the reader set above. After this, dump_state reports 88 and P is
  // checked against it: 88 is still allowed and 89 is not.
  rotor().RefreshLimits();
  auto session = NewSession();
  EXPECT_NE(Send(*session, "\\dump_state").find("\nmax_el=88.000000\n"), std::string::npos);
  EXPECT_EQ(Send(*session, "P 10 120"), "RPRT -1\n");
  EXPECT_EQ(Send(*session, "P 10 89"), "RPRT -1\n");
  EXPECT_EQ(Send(*session, "P 10 88"), "RPRT 0\n");
  ASSERT_EQ(driver_.calls.size(), 1u);
  EXPECT_EQ(driver_.calls[0], FakeDriverPort::Rotor(ROTOR_SET_TARGET, 10, 88));
}

}  // namespace
}  // namespace zazo::zazod
