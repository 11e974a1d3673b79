/*
 * Puts a LoggingDriverPort in front of a fake driver and sends one call of each kind through it at
 * three verbosities, checking the returned value, the calls that reach the fake and the lines
 * logged.
 */
#include "host/zazod/driver/logging_driver_port.h"

#include <gtest/gtest.h>

#include "support/fake_driver_port.h"

namespace zazo::zazod {
namespace {

TEST(LoggingDriverPort, LogsEachCallWithItsResultOnlyAtDriverCallVerbosity) {
  struct Case {
    Verbosity verbosity;
    std::vector<std::string> expect;
  };
  const Case cases[] = {
      {Verbosity::kNormal, {}},
      {Verbosity::kRequests, {}},
      {Verbosity::kDriverCalls,
       {"driver: ROTORMESSAGE(4, 270, 45) = 8192", "driver: RADIOMESSAGE(2, 0, 0, 258) = 11",
        "driver: DRIVERPROC(7, 0, 0) = 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.verbosity));
    testing::FakeDriverPort fake;
    // The log writes numbers in decimal: this 0x2000 appears as 8192, and the 0x0102 given to
    // RadioMessage below as 258.
    fake.status = 0x2000;
    fake.open_result = 11;
    MemoryLogger log;
    log.set_verbosity(c.verbosity);
    LoggingDriverPort port(fake, log);
    // Results come back unchanged whatever is logged.
    EXPECT_EQ(port.RotorMessage(ROTOR_SET_TARGET, 270, 45), 0x2000);
    EXPECT_EQ(port.RadioMessage(RADIO_OPEN, 0, 0, 0x0102), 11);
    EXPECT_EQ(port.DriverProc(DRV_CONFIGURE, 0, 0), 1);
    // Counted at each verbosity, so a port that forwarded calls only while logging them would fail
    // here.
    EXPECT_EQ(fake.calls.size(), 3u);
    EXPECT_EQ(log.lines, c.expect);
  }
}

}  // namespace
}  // namespace zazo::zazod
