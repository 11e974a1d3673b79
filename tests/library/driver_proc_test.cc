/*
 * Sends LibraryInit, DriverProc and Wep calls to a Driver built on fakes, and checks both the
 * returned value and the traces the call leaves. The fixture builds the Driver but does not
 * initialise it, so a test that needs loaded settings calls LibraryInit first and then sends
 * messages such as DRV_ENABLE and DRV_DISABLE through DriverProc. Settings access is recorded in
 * profile_, port access in ports_, timers in clock_ and forwarded messages in host_. The records
 * build up during a test, so some tests clear one just before the step they examine.
 */
#include "library/driver_proc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/ini_profile_store.h"
#include "rotor/control_loop.h"
#include "rotor/position_conversion.h"
#include "support/fake_driver_host.h"
#include "support/recording_ports.h"
#include "support/recording_profile.h"
#include "support/temp_dir.h"
#include "support/virtual_clock.h"
#include "zazo/zazo.h"

namespace zazo {
namespace {

using testing::FakeDriverHost;
using testing::RecordingPorts;
using testing::RecordingProfile;
using testing::TempDir;
using testing::VirtualClock;

// A driver on fakes: the file store in a temporary directory behind a
// recorder, recording ports, the virtual clock and a recording
// DefDriverProc. No dialog service, so a configure cannot show a dialog.
class DriverProcTest : public ::testing::Test {
 protected:
  DriverProcTest() {
    // One VirtualClock serves as both gate and timer service, so a single object can show that
    // timers, period requests and gate entries are all released.
    Platform p;
    p.ports = &ports_;
    p.gate = &clock_;
    p.timers = &clock_;
    p.profile = &profile_;
    p.driver_host = &host_;
    driver_ = std::make_unique<Driver>(p);
  }

  // The declaration order matters: store_ needs the path of dir_, profile_ wraps store_, and
  // driver_ comes last so that it is destroyed before the fakes it points to.
  TempDir dir_;
  IniProfileStore store_{dir_.path()};
  RecordingProfile profile_{store_};
  RecordingPorts ports_;
  VirtualClock clock_;
  FakeDriverHost host_;
  std::unique_ptr<Driver> driver_;
};

// The whole sequence is 3 + 13 + 2 * 4 + 4 * 3 = 36 reads, compared as one list, so an extra,
// missing or reordered read fails the test.
TEST_F(DriverProcTest, LibraryInitReadsEverySettingInOrder) {
  EXPECT_EQ(LibraryInit(*driver_, 0x1234), 1);
  EXPECT_EQ(driver_->instance, 0x1234);
  std::vector<std::string> expected = {"Port", "AzimSkew", "ElevSkew"};
  for (const char* k : {"AzimDegLf", "AzimDecLf", "AzimDegRt", "AzimDecRt", "AzimDeadBandDec",
                        "ElevDegDn", "ElevDecDn", "ElevDegUp", "ElevDecUp", "ElevDeadBandDec",
                        "ParkTime", "ParkAzim", "ParkElev"}) {
    expected.push_back(k);
  }
  // Both ports use the same four key names, so the key list alone cannot tell them apart; the
  // section checks below do that.
  for (int port = 0; port < 2; ++port) {
    expected.insert(expected.end(), {"Baud", "Parity", "DataBits", "StopCode"});
  }
  for (int n = 1; n <= 4; ++n) {
    const std::string r = "Radio" + std::to_string(n);
    expected.insert(expected.end(), {r, r + "Port", r + "Bands"});
  }
  EXPECT_EQ(profile_.Keys(), expected);
  // Index 16 is the first read after the 3 general and 13 calibration keys; four reads later, at
  // index 20, the second port begins.
  EXPECT_EQ(profile_.calls[3 + 13].section, "Port A");
  EXPECT_EQ(profile_.calls[3 + 13 + 4].section, "Port B");
  for (const auto& c : profile_.calls) EXPECT_NE(c.op, 'W');
  // Loading settings must not touch the hardware or start a timer; that waits for DRV_ENABLE.
  EXPECT_TRUE(ports_.log.empty());
  EXPECT_TRUE(clock_.live_timers().empty());
}

// A missing file is not an error: init still returns 1, and it does not create the file either.
TEST_F(DriverProcTest, LibraryInitWithoutAFileTakesEveryDefault) {
  EXPECT_EQ(LibraryInit(*driver_, 1), 1);
  EXPECT_EQ(driver_->board.port_base, 0x3E0);
  EXPECT_EQ(driver_->rotor.calibration.AzimSkew, 0);
  EXPECT_EQ(driver_->rotor.calibration.ElevSkew, 0);
  EXPECT_EQ(driver_->rotor.calibration.AzimDecRt, 255);
  EXPECT_EQ(driver_->rotor.calibration.ParkAzim, 270);
  EXPECT_EQ(driver_->board.port_b.StopCode, 3);
  EXPECT_STREQ(driver_->radio.slots[0].name, "None");
  EXPECT_FALSE(dir_.Exists("zlmdrv.ini"));
}

TEST_F(DriverProcTest, LibraryInitLoadsTheFile) {
  // Port and the Bands values are read as hexadecimal (0300 gives 0x300, 0101 gives 0x0101), while
  // the skews are signed decimal. Settings absent from the text keep their defaults, as Port A's
  // 4800 baud shows.
  dir_.Write("zlmdrv.ini",
             "[ZLM Setup]\nPort=0300\nAzimSkew=-5\nElevSkew=3\nParkTime=-1\n"
             "Radio2=FT-736\nRadio2Port=1\nRadio2Bands=0101\n"
             "[Port B]\nBaud=9600\n");
  EXPECT_EQ(LibraryInit(*driver_, 1), 1);
  EXPECT_EQ(driver_->board.port_base, 0x300);
  EXPECT_EQ(driver_->rotor.calibration.AzimSkew, -5);
  EXPECT_EQ(driver_->rotor.calibration.ElevSkew, 3);
  EXPECT_EQ(driver_->rotor.calibration.ParkTime, -1);
  EXPECT_EQ(driver_->board.port_a.Baud, 4800);
  EXPECT_EQ(driver_->board.port_b.Baud, 9600);
  // Radio numbers in the file start at 1 but slots start at 0, so Radio2 lands in slots[1].
  EXPECT_STREQ(driver_->radio.slots[1].name, "FT-736");
  EXPECT_EQ(driver_->radio.slots[1].port_index, 1);
  EXPECT_EQ(driver_->radio.slots[1].bands, 0x0101);
}

TEST_F(DriverProcTest, MessagesThatOnlyAnswer) {
  struct Case {
    std::uint16_t message;
    std::int32_t result;
  } cases[] = {{DRV_LOAD, 1},           {DRV_OPEN, 1},    {DRV_CLOSE, 1}, {DRV_FREE, 1},
               {DRV_QUERYCONFIGURE, 1}, {DRV_INSTALL, 2}, {DRV_REMOVE, 2}};
  LibraryInit(*driver_, 1);
  // Drops the reads made by LibraryInit, so that the check for an empty record below covers the
  // messages alone.
  profile_.calls.clear();
  for (const Case& c : cases) {
    EXPECT_EQ(DriverProc(*driver_, 7, 8, c.message, 9, 10), c.result) << c.message;
  }
  // They change nothing: no port, timer, file or DefDriverProc is touched.
  EXPECT_TRUE(ports_.log.empty());
  EXPECT_TRUE(clock_.live_timers().empty());
  EXPECT_EQ(clock_.period_depth(), 0);
  EXPECT_TRUE(profile_.calls.empty());
  EXPECT_TRUE(host_.calls.empty());
}

// The message numbers sit at the edges of the 16-bit range and around its sign bit (0, 0x7FFF,
// 0x8000, 65535), so treating the number as signed on the way would show. INTPTR_MIN and
// INTPTR_MAX do the same for the parameters: where pointers have 64 bits, cutting either to 32
// bits loses its value.
TEST_F(DriverProcTest, EveryOtherNumberGoesToDefDriverProcUnchanged) {
  const std::intptr_t wide = static_cast<std::intptr_t>(UINTPTR_MAX - 0x1234);  // all bits used
  struct Case {
    std::uint32_t id;
    std::uint16_t handle;
    std::uint16_t message;
    std::intptr_t lparam1, lparam2;
    std::int32_t result;
  } cases[] = {
      {0, 0, 0, 0, 0, 0},
      {0xDEADBEEF, 0xFFFF, 11, wide, -1, -1},
      {1, 2, 12, 3, 4, 0x12345678},
      {5, 6, 0x7FFF, -7, wide, INT32_MIN},
      {8, 9, 0x8000, 10, 11, INT32_MAX},
      {0xFFFFFFFF, 0x8001, 65535, INTPTR_MIN, INTPTR_MAX, 42},
  };
  for (const Case& c : cases) {
    host_.calls.clear();
    // The host's result is set before the call and must come back unaltered, including negative
    // values such as INT32_MIN.
    host_.result = c.result;
    EXPECT_EQ(DriverProc(*driver_, c.id, c.handle, c.message, c.lparam1, c.lparam2), c.result);
    ASSERT_EQ(host_.calls.size(), 1u) << c.message;
    EXPECT_EQ(host_.calls[0],
              (FakeDriverHost::Call{c.id, c.handle, c.message, c.lparam1, c.lparam2}))
        << c.message;
  }
  EXPECT_TRUE(ports_.log.empty());
}

TEST_F(DriverProcTest, WithoutADriverHostOtherNumbersGiveZero) {
  // The Driver holds its own Platform, so the service is removed there after construction; message
  // 11 is one that the test above sees forwarded.
  driver_->platform.driver_host = nullptr;
  EXPECT_EQ(DriverProc(*driver_, 1, 1, 11, 0, 0), 0);
}

TEST_F(DriverProcTest, ConfigureWithoutADialogServiceIsADialogThatCannotBeShown) {
  LibraryInit(*driver_, 1);
  const std::int32_t result = DriverProc(*driver_, 1, 1, DRV_CONFIGURE, 0x7FFF0100, 0);
  // The result is -1 as a signed number; the cast compares its 32-bit pattern. The message counts
  // as handled, so it must not reach the host as well.
  EXPECT_EQ(static_cast<std::uint32_t>(result), 0xFFFFFFFFu);
  EXPECT_TRUE(host_.calls.empty());
}

TEST_F(DriverProcTest, EnableAndDisableSucceedWithoutAFileAndLeaveNoTimer) {
  EXPECT_EQ(LibraryInit(*driver_, 1), 1);
  const std::size_t reads_at_init = profile_.calls.size();
  EXPECT_EQ(DriverProc(*driver_, 1, 1, DRV_ENABLE, 0, 0), 1);
  // Lets virtual time pass the 1000 ms idle tick several times over, so the disable is tested
  // after the timer has come due and not only straight after the enable.
  clock_.Advance(3000);
  EXPECT_EQ(DriverProc(*driver_, 1, 1, DRV_DISABLE, 0, 0), 1);
  EXPECT_TRUE(clock_.live_timers().empty());
  // Depths of zero mean that each period request and each gate entry has been matched by its
  // release.
  EXPECT_EQ(clock_.period_depth(), 0);
  EXPECT_EQ(clock_.gate_depth(), 0);
  EXPECT_TRUE(host_.calls.empty());
  // Neither sequence reads or writes the settings.
  EXPECT_EQ(profile_.calls.size(), reads_at_init);
}

// Compares the fields exactly, without a tolerance. A field added to RotorGeometry has to be added
// here too, or these tests will not notice a difference in it.
bool SameGeometry(const RotorGeometry& a, const RotorGeometry& b) {
  return a.azim_dir == b.azim_dir && a.azim_origin == b.azim_origin && a.azim_span == b.azim_span &&
         a.elev_dir == b.elev_dir && a.elev_origin == b.elev_origin && a.elev_span == b.elev_span &&
         a.elev_deg_span == b.elev_deg_span;
}

TEST_F(DriverProcTest, EnableRunsRotorThenSerialPortsThenClearsTheRadioSelections) {
  // AzimDecRt=230 differs from the default of 255, so the geometry check below works on a
  // calibration that came from the file.
  dir_.Write("zlmdrv.ini", "[ZLM Setup]\nPort=0300\nAzimDecLf=20\nAzimDecRt=230\n");
  ports_.read_handler = [](std::uint16_t) { return std::uint8_t{0xFF}; };  // always ready
  LibraryInit(*driver_, 1);
  // Both selections start with nonzero values, since clearing fields that are already zero would
  // prove nothing.
  driver_->radio.tx_selection = RadioSelection{2, 0x302, 1, 144000000, 1};
  driver_->radio.rx_selection = RadioSelection{3, 0x303, 2, 435000000, 2};

  EXPECT_EQ(DriverProc(*driver_, 1, 1, DRV_ENABLE, 0, 0), 1);

  // The rotor first: both axes stopped through the latch at PortBase + 0,
  // before any serial controller is touched.
  ASSERT_GE(ports_.log.size(), 2u);
  EXPECT_TRUE(ports_.log[0].write && ports_.log[0].port == 0x300);
  EXPECT_TRUE(ports_.log[1].write && ports_.log[1].port == 0x300);
  // Then Port A's controller (PortBase + 2) entirely before Port B's (+ 3).
  std::size_t last_a = 0, first_b = ports_.log.size();
  for (std::size_t i = 0; i < ports_.log.size(); ++i) {
    EXPECT_TRUE(ports_.log[i].port >= 0x300 && ports_.log[i].port <= 0x303);
    if (ports_.log[i].port == 0x302) last_a = i;
    if (ports_.log[i].port == 0x303 && first_b == ports_.log.size()) first_b = i;
  }
  // Entries 0 and 1 are the rotor's, so Port A's last access must come after them; last_a would
  // still be 0 had the port not been used at all. The next two checks say that Port B follows it
  // and was really used.
  EXPECT_GT(last_a, 1u);
  EXPECT_LT(last_a, first_b);
  EXPECT_LT(first_b, ports_.log.size());
  // The geometry comes from the calibration, the 1000 ms tick and the 50 ms
  // resolution are requested.
  EXPECT_TRUE(SameGeometry(driver_->rotor.geometry, DeriveGeometry(driver_->rotor.calibration)));
  // Exactly one timer may be live; a second would mean that the enable left an extra tick running.
  ASSERT_EQ(clock_.live_timers().size(), 1u);
  EXPECT_EQ(clock_.live_timers()[0].delay_ms, kIdleTickMs);
  EXPECT_EQ(clock_.live_timers()[0].kind, TimerKind::kPeriodic);
  EXPECT_EQ(clock_.live_timers()[0].user, kTickUser);
  EXPECT_EQ(clock_.period_depth(), 1);
  // Finally the selections are cleared.
  for (const RadioSelection* sel : {&driver_->radio.tx_selection, &driver_->radio.rx_selection}) {
    EXPECT_EQ(sel->radio, 0);
    EXPECT_EQ(sel->data_port, 0);
    EXPECT_EQ(sel->freq, 0u);
    EXPECT_EQ(sel->mode, 0u);
  }
}

TEST_F(DriverProcTest, DisableStopsTimersAndRelaysAndTouchesNoSerialPort) {
  LibraryInit(*driver_, 1);
  DriverProc(*driver_, 1, 1, DRV_ENABLE, 0, 0);
  // Set after the enable, which clears the selections, so that the value is there for the disable
  // to keep.
  driver_->radio.tx_selection.freq = 144000000;
  ports_.log.clear();
  EXPECT_EQ(DriverProc(*driver_, 1, 1, DRV_DISABLE, 0, 0), 1);
  EXPECT_TRUE(clock_.live_timers().empty());
  EXPECT_EQ(clock_.period_depth(), 0);
  // Without this check the loop below would pass on an empty log, even if the relays were never
  // written.
  ASSERT_FALSE(ports_.log.empty());
  for (const auto& access : ports_.log) {
    EXPECT_TRUE(access.write);
    EXPECT_EQ(access.port, 0x3E0);  // the latch only
  }
  EXPECT_EQ(driver_->board.control_latch & 0x0F, 0);        // every relay off
  EXPECT_EQ(driver_->radio.tx_selection.freq, 144000000u);  // selections keep their values
}

TEST_F(DriverProcTest, EnableAfterDisableRederivesTheGeometryAndRestartsTheIdleTick) {
  LibraryInit(*driver_, 1);
  DriverProc(*driver_, 1, 1, DRV_ENABLE, 0, 0);
  // Tracking is started so that the later enable follows an active rotor, and must still come back
  // with the idle tick.
  StartTracking(*driver_);
  DriverProc(*driver_, 1, 1, DRV_DISABLE, 0, 0);
  // This is a copy, so the second enable cannot change it and the comparison really sets old
  // geometry against new.
  const RotorGeometry before = driver_->rotor.geometry;
  driver_->rotor.calibration.AzimDecLf = 40;  // as a calibration dialog would
  driver_->rotor.calibration.ElevDecUp = 200;
  EXPECT_EQ(DriverProc(*driver_, 1, 1, DRV_ENABLE, 0, 0), 1);
  EXPECT_FALSE(SameGeometry(driver_->rotor.geometry, before));
  EXPECT_TRUE(SameGeometry(driver_->rotor.geometry, DeriveGeometry(driver_->rotor.calibration)));
  ASSERT_EQ(clock_.live_timers().size(), 1u);
  EXPECT_EQ(clock_.live_timers()[0].delay_ms, kIdleTickMs);
  DriverProc(*driver_, 1, 1, DRV_DISABLE, 0, 0);
  EXPECT_TRUE(clock_.live_timers().empty());
}

// LibraryInit is not called here, so the empty records also show that Wep does not load settings
// by itself. It gives 1 for either argument and when called twice in a row.
TEST_F(DriverProcTest, WepReturnsOneAndTouchesNothing) {
  EXPECT_EQ(Wep(*driver_, 0), 1);
  EXPECT_EQ(Wep(*driver_, 1), 1);
  EXPECT_TRUE(ports_.log.empty());
  EXPECT_TRUE(profile_.calls.empty());
}

}  // namespace
}  // namespace zazo
