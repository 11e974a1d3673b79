#include "host/zazod/serial/serial_rotor_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/zazod/serial/serial_command_sets.h"
#include "support/fake_driver_port.h"

namespace zazo::zazod {
namespace {

using testing::FakeDriverPort;
using Call = FakeDriverPort::Call;
using std::chrono::seconds;
using Clock = SerialRotorSession::Clock;

constexpr Call kGetPosition = {FakeDriverPort::Entry::kRotor, ROTOR_GET_POSITION, 0, 0, 0};
constexpr Call kStartTracking = {FakeDriverPort::Entry::kRotor, ROTOR_START_TRACKING, 0, 0, 0};
constexpr Call kStopTracking = {FakeDriverPort::Entry::kRotor, ROTOR_STOP_TRACKING, 0, 0, 0};
Call Target(int az, int el) { return FakeDriverPort::Rotor(ROTOR_SET_TARGET, az, el); }

struct Exchange {
  std::string line;
  std::string reply;
  std::vector<Call> calls;  // the driver calls the line makes
};

class SerialRotorSessionTest : public ::testing::Test {
 protected:
  SerialRotorSessionTest() {
    driver_.azimuth = 270;
    driver_.elevation = 45;
  }
  static RotorConfig Config() {
    RotorConfig c;
    c.max_el = 90;
    c.end_stops = {20, 19, 0, 90};
    return c;
  }
  // A session of the set served with --`option`, its `model` chosen as
  // --OPTION-model would.
  std::unique_ptr<SerialRotorSession> NewSession(std::string_view option,
                                                 std::string_view model = {}) {
    const SerialCommandSetKind* set = FindSerialCommandSet(option);
    EXPECT_NE(set, nullptr) << option;
    SerialCommandSetConfig config{0, "zazod test"};
    for (std::size_t i = 0; i < set->models.size(); ++i) {
      if (set->models[i] == model) config.model = i;
    }
    return std::make_unique<SerialRotorSession>(rotor_, next_id_++, set->make(config), seconds(10));
  }
  // Sends a line at `at` seconds of virtual time; returns the reply and
  // leaves the line's driver calls in calls().
  std::string Send(SerialRotorSession& s, std::string_view line, int at = 0) {
    driver_.calls.clear();
    SerialRotorSession::Reply r = s.HandleLine(line, start_ + seconds(at));
    problem_ = r.problem;
    return r.bytes;
  }
  const std::vector<Call>& calls() const { return driver_.calls; }
  void RunScript(SerialRotorSession& s, const std::vector<Exchange>& script) {
    for (const Exchange& e : script) {
      SCOPED_TRACE("line '" + e.line + "'");
      EXPECT_EQ(Send(s, e.line), e.reply);
      EXPECT_EQ(calls(), e.calls);
    }
  }

  FakeDriverPort driver_;
  RotorConfig config_ = Config();
  MemoryLogger log_;
  RotorService rotor_{driver_, config_, log_};
  SessionId next_id_ = 1;
  Clock::time_point start_{};
  std::string problem_;
};

TEST_F(SerialRotorSessionTest, Gs232BAnswersAsTheControllerDoes) {
  auto s = NewSession("gs232", "B");
  const std::vector<Exchange> script = {
      {"C2", "AZ=270  EL=045\r\n", {kGetPosition}},
      {"C", "AZ=270\r\n", {kGetPosition}},
      {"B", "EL=045\r\n", {kGetPosition}},
      {"W180 030", "", {Target(180, 30)}},
      {"", "", {}},
      // One axis alone keeps the other's target.
      {"M090", "", {kStartTracking, Target(90, 30)}},
      {"X3", "", {}},
      // Outside the calibrated elevation span, unknown, or garbage: the
      // error reply, and the driver is not touched.
      {"W180 095", "?>\r\n", {}},
      {"Z", "?>\r\n", {}},
      {std::string("\0\0\xff", 3), "?>\r\n", {}},
      // An explicit stop ends the tracking that the second target started.
      {"S", "", {kStopTracking}},
  };
  RunScript(*s, script);
  EXPECT_FALSE(rotor_.tracking());
}

TEST_F(SerialRotorSessionTest, Gs232AAnswersAsHamlibsGs232ABackendParses) {
  auto s = NewSession("gs232", "A");
  EXPECT_EQ(Send(*s, "C2"), "+0270+0045\r\n");
  EXPECT_EQ(Send(*s, "C"), "+0270\r\n");
  EXPECT_EQ(Send(*s, "B"), "+0045\r\n");
  EXPECT_EQ(Send(*s, "W010 000"), "");
  EXPECT_EQ(calls(), std::vector<Call>{Target(10, 0)});
}

TEST_F(SerialRotorSessionTest, TurnsDriveToTheEndStopsAndAxisStopsRetargetWhereTheAxisStands) {
  auto s = NewSession("gs232", "B");
  const std::vector<Exchange> script = {
      // No target yet: the other axis keeps its position.
      {"R", "", {kGetPosition, Target(19, 45)}},
      {"U", "", {Target(19, 90)}},
      // The azimuth stops where it stands (270 in the fake), the elevation
      // keeps turning up.
      {"A", "", {kGetPosition, Target(270, 90)}},
      {"L", "", {Target(20, 90)}},
      {"D", "", {Target(20, 0)}},
      {"E", "", {kGetPosition, Target(20, 45)}},
  };
  RunScript(*s, script);
  // Turns and axis stops are no targets of the tracking rule.
  EXPECT_FALSE(rotor_.tracking());
  EXPECT_FALSE(s->idle_deadline());
}

TEST_F(SerialRotorSessionTest, ASilentTrackerEndsItsTrackingAfterTheIdleTime) {
  auto s = NewSession("gs232", "B");
  Send(*s, "W100 010", 0);
  EXPECT_EQ(calls(), std::vector<Call>{Target(100, 10)});  // a one-shot
  Send(*s, "W101 011", 4);
  EXPECT_EQ(calls(), (std::vector<Call>{kStartTracking, Target(101, 11)}));
  Send(*s, "W102 012", 8);
  ASSERT_TRUE(s->idle_deadline());
  EXPECT_EQ(*s->idle_deadline(), start_ + seconds(18));
  // Reads do not count as targets.
  Send(*s, "C2", 17);
  driver_.calls.clear();
  s->OnIdle(start_ + seconds(17));
  EXPECT_TRUE(rotor_.tracking());
  EXPECT_TRUE(calls().empty());
  s->OnIdle(start_ + seconds(18));
  EXPECT_FALSE(rotor_.tracking());
  EXPECT_EQ(calls(), std::vector<Call>{kStopTracking});
  EXPECT_FALSE(s->idle_deadline());
  // The next target is a one-shot again.
  Send(*s, "W200 020", 30);
  EXPECT_EQ(calls(), std::vector<Call>{Target(200, 20)});
}

TEST_F(SerialRotorSessionTest, TargetsFarApartAreOneShotsAndAStopEndsTrackingAtOnce) {
  auto s = NewSession("gs232", "B");
  Send(*s, "W100 010", 0);
  driver_.calls.clear();
  s->OnIdle(start_ + seconds(10));  // forgotten; nothing was tracking, so nothing to stop
  EXPECT_TRUE(calls().empty());
  EXPECT_FALSE(s->idle_deadline());
  Send(*s, "W110 010", 60);
  EXPECT_EQ(calls(), std::vector<Call>{Target(110, 10)});
  Send(*s, "W120 010", 61);
  EXPECT_TRUE(rotor_.tracking());
  // An axis stop while tracking is a stop: tracking ends at once.
  Send(*s, "A", 62);
  EXPECT_EQ(calls(), std::vector<Call>{kStopTracking});
  EXPECT_FALSE(s->idle_deadline());
}

TEST_F(SerialRotorSessionTest, MovesAreRefusedWhileTheRotorCannotMove) {
  std::string fault = "no tick";
  rotor_.set_fault_reader([&fault] {
    return fault.empty() ? Status::Ok() : Status::Error(StatusCode::kUnavailable, fault);
  });
  auto gs = NewSession("gs232", "B");
  auto ec = NewSession("easycomm");
  for (const char* line : {"W100 010", "M100", "R", "D"}) {
    EXPECT_EQ(Send(*gs, line), "?>\r\n") << line;
    EXPECT_EQ(problem_, "refused: no tick");
    EXPECT_TRUE(calls().empty()) << line;
  }
  for (const char* line : {"AZ100 EL10", "ML", "PARK"}) {
    EXPECT_EQ(Send(*ec, line), "") << line;
    EXPECT_EQ(problem_, "ignored: refused: no tick");
    EXPECT_TRUE(calls().empty()) << line;
  }
  // Reads and stops still work.
  EXPECT_EQ(Send(*gs, "C2"), "AZ=270  EL=045\r\n");
  EXPECT_EQ(Send(*gs, "S"), "");
  EXPECT_EQ(calls(), std::vector<Call>{kStopTracking});
  fault.clear();
  EXPECT_EQ(Send(*gs, "W100 010"), "");
  EXPECT_EQ(calls(), std::vector<Call>{Target(100, 10)});
}

TEST_F(SerialRotorSessionTest, ATrackerLineGoingAwayEndsItsTracking) {
  auto s = NewSession("easycomm");
  Send(*s, "AZ10.0 EL10.0");
  Send(*s, "AZ11.0 EL10.0");
  ASSERT_TRUE(rotor_.tracking());
  driver_.calls.clear();
  s.reset();
  EXPECT_FALSE(rotor_.tracking());
  EXPECT_EQ(calls(), std::vector<Call>{kStopTracking});
}

// The log and the page name a tracking line as the server named it, and
// still do once its silence has ended one tracking and it starts another.
TEST_F(SerialRotorSessionTest, TheLineKeepsItsNameAcrossAnIdleEnd) {
  SerialRotorSession s(rotor_, 7, FindSerialCommandSet("gs232")->make({1, ""}), seconds(10),
                       "GS-232 /dev/pts/9");
  Send(s, "W100 010", 0);
  Send(s, "W101 010", 1);
  ASSERT_TRUE(rotor_.tracking());
  EXPECT_EQ(rotor_.owner_name(), "GS-232 /dev/pts/9");
  s.OnIdle(start_ + seconds(11));
  EXPECT_FALSE(rotor_.tracking());
  Send(s, "W100 010", 20);
  Send(s, "W101 010", 21);
  ASSERT_TRUE(rotor_.tracking());
  EXPECT_EQ(rotor_.owner_name(), "GS-232 /dev/pts/9");
}

TEST_F(SerialRotorSessionTest, EasycommAnswersAsHamlibsBackendParses) {
  auto s = NewSession("easycomm");
  const std::vector<Exchange> script = {
      {"AZ EL ", "AZ270.0 EL45.0\n", {kGetPosition}},
      {"AZ180.0 EL30.0", "", {Target(180, 30)}},
      {"EL10.4", "", {kStartTracking, Target(180, 10)}},
      {"VE", "VEzazod test\n", {}},
      {"SA SE ", "", {kStopTracking}},
      {"MR", "", {kGetPosition, Target(19, 45)}},
      {"SA", "", {kGetPosition, Target(270, 45)}},
      // Out of range or not for this rotor: ignored, no reply.
      {"AZ10 EL95", "", {}},
      {"UP145800000 UMFM", "", {}},
      {"PARK", "", {Target(270, 0)}},
  };
  RunScript(*s, script);
  EXPECT_EQ(Send(*s, "AZ10 EL95"), "");
  EXPECT_EQ(problem_, "ignored: target outside the rotor's ranges");
  EXPECT_EQ(Send(*s, "UMFM AZ"), "AZ270.0\n");
  EXPECT_EQ(problem_, "ignored: UMFM");
}

}  // namespace
}  // namespace zazo::zazod
