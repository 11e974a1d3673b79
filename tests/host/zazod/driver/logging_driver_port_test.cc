/*
 * Checks a driver port that wraps another one: calls go through to a fake driver, and what comes
 * back, the decoded log lines and the counters are compared with tables. The first two tests send
 * messages through the port. The second depends on message order, since an open decides which
 * radio sides later messages count for. The last test bypasses the port and compares the text
 * functions' output directly, including values read through pointers.
 */
#include "host/zazod/driver/logging_driver_port.h"

#include <gtest/gtest.h>

#include "support/fake_driver_port.h"

namespace zazo::zazod {
namespace {

TEST(LoggingDriverPort, LogsEachCallDecodedWithItsResultOnlyAtDriverCallVerbosity) {
  struct Case {
    Verbosity verbosity;
    std::vector<std::string> expect;
  };
  const Case cases[] = {
      {Verbosity::kNormal, {}},
      {Verbosity::kRequests, {}},
      {Verbosity::kDriverCalls,
       {"driver: ROTOR_SET_TARGET 270 45 -> STALL_AZIM",
        "driver: RADIO_OPEN bands 0x0102 -> 11 (no radio serves a requested band)",
        "driver: DRV_CONFIGURE -> 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.verbosity));
    testing::FakeDriverPort fake;
    // The rotor status comes back as a bit set, so this value must both return unchanged and
    // appear in the log as STALL_AZIM.
    fake.status = 0x2000;
    fake.open_result = 11;
    MemoryLogger log;
    log.set_verbosity(c.verbosity);
    DriverCallCounts counts;
    LoggingDriverPort port(fake, log, &counts);
    // Results come back unchanged whatever is logged.
    EXPECT_EQ(port.RotorMessage(ROTOR_SET_TARGET, 270, 45), 0x2000);
    EXPECT_EQ(port.RadioMessage(RADIO_OPEN, 0, 0, 0x0102), 11);
    EXPECT_EQ(port.DriverProc(DRV_CONFIGURE, 0, 0), 1);
    EXPECT_EQ(fake.calls.size(), 3u);
    EXPECT_EQ(log.lines, c.expect);
    // Counting does not depend on verbosity: these totals must be 1 even in the cases that log
    // nothing. The open counts both as a call and as a refusal, because its result is 11.
    EXPECT_EQ(counts.rotor[ROTOR_SET_TARGET].value(), 1u);
    EXPECT_EQ(counts.radio[RADIO_OPEN].value(), 1u);
    EXPECT_EQ(counts.radio_refused[RADIO_OPEN].value(), 1u);
  }
}

// Each side counts the messages that reached its radio: nothing before an
// open has found one, both sides after an open that found both, only the
// direction asked for after a one-direction open, and a mode only where
// its code selects a macro.
TEST(LoggingDriverPort, CountsTheCommandsThatReachEachRadioSide) {
  struct Step {
    std::uint16_t message;
    std::intptr_t p1, p2;
    // The low byte is the receive band and the high byte the transmit band: 0x0102 asks for both
    // sides, 0x0002 for receive alone.
    std::uint16_t bands;
    std::int16_t open_result;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::uint64_t rx[RadioSideCounts::kMessages];  // open, close, frequency, mode
    std::uint64_t tx[RadioSideCounts::kMessages];
  };
  // In "receive only" the open returns 11 and is not counted, yet the receive side counts what
  // follows. Its transmit mode is FM too, so the zero there comes from the unopened side, not from
  // the mode code. With 0x0102 the same result 11 leaves both sides uncounted.
  const Case cases[] = {
      {"not open yet",
       {{RADIO_SET_FREQUENCY, 435000000, 145900000, 0, 0}},
       {0, 0, 0, 0},
       {0, 0, 0, 0}},
      {"both sides",
       {{RADIO_OPEN, 0, 0, 0x0102, 0},
        {RADIO_SET_FREQUENCY, 435000000, 145900000, 0, 0},
        {RADIO_SET_MODE, RADIO_MODE_NFM, 0x00010001, 0, 0},
        {RADIO_CLOSE, 0, 0, 0, 0}},
       {1, 1, 1, 1},
       {1, 1, 1, 0}},
      {"receive only",
       {{RADIO_OPEN, 0, 0, 0x0002, 11},
        {RADIO_SET_FREQUENCY, 435000000, 0, 0, 0},
        {RADIO_SET_MODE, RADIO_MODE_FM, RADIO_MODE_FM, 0, 0}},
       {0, 0, 1, 1},
       {0, 0, 0, 0}},
      {"refused open",
       {{RADIO_OPEN, 0, 0, 0x0102, 11}, {RADIO_SET_FREQUENCY, 1, 2, 0, 0}},
       {0, 0, 0, 0},
       {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeDriverPort fake;
    MemoryLogger log;
    RadioSideCounts sides[2];
    // A new port for each case, because what an open found carries over to later messages. The
    // per-call totals are optional, hence the null pointer.
    LoggingDriverPort port(fake, log, nullptr, sides);
    for (const Step& s : c.steps) {
      // Set before the call, so that the port sees this step's result when it decides which sides
      // are open.
      fake.open_result = s.open_result;
      port.RadioMessage(s.message, s.p1, s.p2, s.bands);
    }
    for (int m = 0; m < RadioSideCounts::kMessages; ++m) {
      SCOPED_TRACE(m);
      EXPECT_EQ(sides[0].commands[m].value(), c.rx[m]);
      EXPECT_EQ(sides[1].commands[m].value(), c.tx[m]);
    }
  }
}

TEST(DriverCallText, DecodesParametersOutValuesAndResultsByName) {
  // These stand for values a driver has already written. Their widths matter, as the text
  // functions read them through bare addresses: 16 bits for a position, 32 for frequencies and
  // modes.
  std::int16_t az = 181, el = -3;
  std::uint32_t rx = 435000000, tx = 145900000, rx_mode = RADIO_MODE_NFM, tx_mode = 0;
  const auto p = [](const void* v) { return reinterpret_cast<std::intptr_t>(v); };
  struct Case {
    std::string got;
    std::string want;
  };
  // The strings are built here, while the variables above hold their values. 0x10000 + 5 keeps
  // just its low 16 bits, giving 5, while -1 stays negative. Unknown message numbers such as 9 and
  // 42 fall back to the raw number and parameters.
  const Case cases[] = {
      {DescribeRotorCall(ROTOR_SET_TARGET, 180, 30, 0), "ROTOR_SET_TARGET 180 30 -> OK"},
      // Only the low 16 bits of a target are the driver's.
      {DescribeRotorCall(ROTOR_SET_TARGET, 0x10000 + 5, -1, 0), "ROTOR_SET_TARGET 5 -1 -> OK"},
      {DescribeRotorCall(ROTOR_GET_POSITION, p(&az), p(&el), STALL_AZIM | STALL_ELEV),
       "ROTOR_GET_POSITION -> az 181 el -3, STALL_AZIM STALL_ELEV"},
      {DescribeRotorCall(9, 1, 2, 11), "ROTORMESSAGE 9 1 2 -> 11 (not handled)"},
      {DescribeRadioCall(RADIO_SET_FREQUENCY, 435000000, 145900000, 0, 0),
       "RADIO_SET_FREQUENCY rx 435000000 tx 145900000 -> OK"},
      {DescribeRadioCall(RADIO_GET_FREQUENCY, p(&rx), p(&tx), 0, 0),
       "RADIO_GET_FREQUENCY -> rx 435000000 tx 145900000"},
      {DescribeRadioCall(RADIO_SET_MODE, RADIO_MODE_USB, RADIO_MODE_NCW, 0, 0),
       "RADIO_SET_MODE rx USB tx NCW -> OK"},
      {DescribeRadioCall(RADIO_GET_MODE, p(&rx_mode), p(&tx_mode), 0, 0),
       "RADIO_GET_MODE -> rx NFM tx none"},
      {DescribeRadioCall(RADIO_QUERY, 0, 0, 0, 1), "RADIO_QUERY -> present"},
      {DescribeDriverProc(DRV_ENABLE, 0, 0, 1), "DRV_ENABLE -> 1"},
      {DescribeDriverProc(42, 3, 4, 0), "DRIVERPROC 42 3 4 -> 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
}  // namespace zazo::zazod
