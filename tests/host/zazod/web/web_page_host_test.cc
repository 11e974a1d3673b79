/*
 * Drives the host behind the web page over a fake driver that records its calls, a profile kept in
 * memory and a clock moved by hand. The tests change something through the host, the rotor and
 * radio services or the profile, then compare the next Status or the recorded driver calls. The
 * earlier tests use an inline lane and read the result straight away. The last two use a threaded
 * lane whose io_context the test runs itself, so a queued publication happens only inside run().
 */
#include "host/zazod/web/web_page_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/zazod/driver/inline_driver_lane.h"
#include "host/zazod/driver/rotor_config.h"
#include "host/zazod/driver/threaded_driver_lane.h"
#include "support/fake_driver_port.h"
#include "support/memory_profile_store.h"
#include "support/virtual_clock.h"

namespace zazo::zazod {
namespace {

using testing::FakeDriverPort;

class NullLogger : public Logger {
 public:
  void Line(Severity, std::string_view) override {}
};

// Members are built in the order they are declared, so what a later one is given must stand above
// it: driver_ and log_ before rotor_, rotor_ before lane_, clock_ before board_.
class WebPageHostTest : public ::testing::Test {
 protected:
  WebPageHostTest() : rotor_(driver_, RotorConfig{}, log_), board_(clock_) {}

  FakeDriverPort driver_;
  NullLogger log_;
  RotorService rotor_;
  // The null second entry means no radio service; a test that needs one builds its own lane.
  InlineDriverLane lane_{{&rotor_, nullptr, &driver_}};
  zazo::testing::MemoryProfileStore profile_;
  zazo::testing::VirtualClock clock_;
  sim::SimulatedBoard board_;
};

TEST_F(WebPageHostTest, ConfigureThenRestartDisablesAndEnables) {
  WebPageHost host(driver_, rotor_, lane_, profile_, nullptr, clock_);
  host.Configure();
  EXPECT_TRUE(host.Restart());
  // The calls are not cleared first, so this also checks that building the lane and the host makes
  // no driver call.
  ASSERT_EQ(driver_.calls.size(), 3u);
  EXPECT_EQ(driver_.calls[0].message, DRV_CONFIGURE);
  EXPECT_EQ(driver_.calls[0].param1, 0);  // no owner window
  EXPECT_EQ(driver_.calls[1].message, DRV_DISABLE);
  EXPECT_EQ(driver_.calls[2].message, DRV_ENABLE);
}

TEST_F(WebPageHostTest, ACalibrationSavedInSetupSetsTheRangesOfPAndTheDials) {
  // The reader fills the rotor's config from the profile, which is how a saved calibration reaches
  // both the page and the rotor service.
  rotor_.set_limits_reader([this](RotorConfig& c) { RefreshRotorLimits(profile_, c); });
  WebPageHost host(driver_, rotor_, lane_, profile_, nullptr, clock_);
  // Nothing is in the profile yet, so this is the upper limit without a calibration.
  EXPECT_EQ(host.Status().max_elevation, 180.0);
  // What the wizard's OK writes after an elevation calibration to 0..88.
  profile_.WriteString("ZLM Setup", "ElevDegDn", "0", "zlmdrv.ini");
  profile_.WriteString("ZLM Setup", "ElevDegUp", "88", "zlmdrv.ini");
  host.Configure();
  const web::PageStatus s = host.Status();
  EXPECT_EQ(s.min_elevation, 0.0);
  EXPECT_EQ(s.max_elevation, 88.0);
  // Only elevation keys were written; the azimuth span does not follow them.
  EXPECT_EQ(s.min_azimuth, -180.0);
  EXPECT_EQ(s.max_azimuth, 450.0);
  EXPECT_EQ(rotor_.config().max_el, 88.0);  // what P and \dump_state use
}

TEST_F(WebPageHostTest, StatusShowsPositionAndTheSavedSlots) {
  // Written before the host is built, because the host picks the slots up then and not at each
  // Status. Radio2 is slots[1], as the array counts from zero.
  profile_.WriteString("ZLM Setup", "Radio2", "IC-821", "zlmdrv.ini");
  profile_.WriteString("ZLM Setup", "Radio2Port", "1", "zlmdrv.ini");
  profile_.WriteString("ZLM Setup", "Radio2Bands", "0103", "zlmdrv.ini");
  driver_.azimuth = 123;
  driver_.elevation = 45;
  WebPageHost host(driver_, rotor_, lane_, profile_, nullptr, clock_);
  const web::PageStatus s = host.Status();
  EXPECT_EQ(s.driver_state, "enabled");
  EXPECT_EQ(s.azimuth, 123);
  EXPECT_EQ(s.elevation, 45);
  EXPECT_EQ(s.slots[0].name, "None");
  EXPECT_EQ(s.slots[1].name, "IC-821");
  EXPECT_EQ(s.slots[1].port, 1);
  // The text "0103" is read as hexadecimal, giving 259 and not 103.
  EXPECT_EQ(s.slots[1].bands, 0x0103);
  EXPECT_FALSE(s.simulated);
  EXPECT_FALSE(s.target_azimuth.has_value());
  // A setup's OK rewrites the file; the page sees it after the setup.
  profile_.WriteString("ZLM Setup", "Radio2", "TS-790", "zlmdrv.ini");
  EXPECT_EQ(host.Status().slots[1].name, "IC-821");
  host.Configure();
  EXPECT_EQ(host.Status().slots[1].name, "TS-790");

  // Targets are shown rounded to the nearest degree: 270.4 becomes 270, and 44.6 becomes 45 where
  // cutting off the fraction would give 44.
  rotor_.SetTarget(1, 270.4, 44.6);
  const web::PageStatus moving = host.Status();
  EXPECT_EQ(moving.target_azimuth, 270);
  EXPECT_EQ(moving.target_elevation, 45);
  rotor_.Stop(1);
  EXPECT_FALSE(host.Status().target_azimuth.has_value());
  // Parking counts as a move with a target, so the page shows the park azimuth after Stop had
  // cleared the target.
  rotor_.Park(1);
  EXPECT_EQ(host.Status().target_azimuth, RotorConfig{}.park_azim);
}

TEST_F(WebPageHostTest, ShowsWhoOwnsTheRotorAndTheRadioSidesAndTakesThemOver) {
  RadioService radio(driver_, log_);
  InlineDriverLane lane{{&rotor_, &radio, &driver_}};
  WebPageHost host(driver_, rotor_, lane, profile_, nullptr, clock_);
  host.set_radio(&radio);
  rotor_.NameSession(1, "rotctld 127.0.0.1:40108");
  radio.NameSession(2, "rigctld 127.0.0.1:40110");
  rotor_.SetTarget(1, 10, 10);
  // One target alone is a one-shot; the second starts tracking and makes session 1 the owner.
  rotor_.SetTarget(1, 11, 10);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(radio.CheckControl(2, RadioSide::kReceive, true).ok());
    ASSERT_TRUE(radio.SetMainFrequency(435000000 + i).ok());
  }
  lane.Post([] {});
  web::PageStatus s = host.Status();
  EXPECT_EQ(s.rotor_owner, "rotctld 127.0.0.1:40108");
  EXPECT_EQ(s.receive_owner, "rigctld 127.0.0.1:40110");
  EXPECT_EQ(s.transmit_owner, "");
  // Session 3 owns nothing, so it is refused while the others hold control. The same two checks
  // must pass after TakeOver.
  EXPECT_FALSE(rotor_.CheckControl(3).ok());
  EXPECT_FALSE(radio.CheckControl(3, RadioSide::kReceive, true).ok());

  host.TakeOver();
  s = host.Status();
  EXPECT_EQ(s.rotor_owner, "");
  EXPECT_EQ(s.receive_owner, "");
  EXPECT_FALSE(rotor_.tracking());
  EXPECT_TRUE(rotor_.CheckControl(3).ok());
  EXPECT_TRUE(radio.CheckControl(3, RadioSide::kReceive, true).ok());
}

TEST_F(WebPageHostTest, StatusSaysWhyTheRotorCannotMove) {
  std::string fault = "no tick";
  rotor_.set_fault_reader([&] {
    return fault.empty() ? zazo::Status::Ok()
                         : zazo::Status::Error(zazo::StatusCode::kUnavailable, fault);
  });
  WebPageHost host(driver_, rotor_, lane_, profile_, nullptr, clock_);
  EXPECT_EQ(host.Status().driver_state, "enabled; the rotor cannot move: no tick");
  // The reader captures fault by reference, so clearing it shows in the next Status without a
  // Configure or a restart.
  fault.clear();
  EXPECT_EQ(host.Status().driver_state, "enabled");
}

TEST_F(WebPageHostTest, SimulatedControllerTurnsAndTrims) {
  SimulatorView view(board_, nullptr, clock_);
  // The fixture's lane has no simulator view, so this test needs a lane that includes one.
  InlineDriverLane lane({&rotor_, nullptr, &driver_, &view});
  WebPageHost host(driver_, rotor_, lane, profile_, &board_, clock_);
  const double start = host.Status().sim_azimuth.angle;
  host.SimTurn(web::SimAxis::kAzimuth, 1);
  clock_.Advance(2000);
  web::PageStatus s = host.Status();
  EXPECT_TRUE(s.simulated);
  EXPECT_GT(s.sim_azimuth.angle, start + 5);
  EXPECT_EQ(s.sim_azimuth.turning, 1);
  host.SimTurn(web::SimAxis::kAzimuth, 0);
  const double stopped = host.Status().sim_azimuth.angle;
  // The clock moves on as far as it did during the turn, so an axis still turning would show a
  // different angle.
  clock_.Advance(2000);
  EXPECT_EQ(host.Status().sim_azimuth.angle, stopped);

  host.SimTrim(web::SimAxis::kElevation, -4);
  EXPECT_EQ(host.Status().sim_elevation.trim, -4);
  // Thirty steps of 20 from -4 would reach 596. The tenth gives 196, and from the eleventh on the
  // value stays at 200.
  for (int i = 0; i < 30; ++i) host.SimTrim(web::SimAxis::kElevation, 20);
  EXPECT_EQ(host.Status().sim_elevation.trim, 200);  // held at the trim's end
  EXPECT_EQ(host.Status().sim_azimuth.trim, 0);
}

// A gate that counts who takes it.
class CountingGate : public InterruptGate {
 public:
  void Disable() override {
    ++taken;
    ++depth;
  }
  void Enable() override { --depth; }
  // Compares no threads: the test runs the driver's loop on its own thread, so a depth above zero
  // is enough.
  bool HeldByCaller() const override { return depth > 0; }
  int taken = 0;
  int depth = 0;
};

// The page's status is read on network threads, which must never wait for
// the rotor tick: the simulated board reaches the page through the
// snapshot the driver thread publishes, and Status takes no gate.
TEST_F(WebPageHostTest, StatusReadsTheSimulatorFromTheSnapshotWithoutTheGate) {
  CountingGate gate;
  SimulatorView view(board_, nullptr, gate);
  boost::asio::io_context driver_io;
  ThreadedDriverLane lane(driver_io, {&rotor_, nullptr, &driver_, &view});
  WebPageHost host(driver_, rotor_, lane, profile_, &board_, gate);
  lane.PublishSoon();  // as after a tick, run on the driver thread's loop
  driver_io.run();
  // Shows that publishing does take this gate, so the zero expected after Status means something.
  // The count is reset in between to leave out the publication.
  EXPECT_GT(gate.taken, 0);
  gate.taken = 0;
  const web::PageStatus s = host.Status();
  EXPECT_EQ(gate.taken, 0);
  EXPECT_TRUE(s.simulated);
  // The clock has not moved since the publication, so the snapshot and the board must agree
  // exactly.
  EXPECT_EQ(s.sim_azimuth.angle, board_.rotor().angle(sim::Axis::kAzimuth));
  EXPECT_EQ(s.sim_elevation.trim, 0);
}

// A tick moves the rotor only: its publication asks the driver for the
// position and nothing of the radios. A job publishes the parts it says it
// touched.
TEST_F(WebPageHostTest, APublicationReadsOnlyThePartsThatChanged) {
  boost::asio::io_context driver_io;
  ThreadedDriverLane lane(driver_io, {&rotor_, nullptr, &driver_});
  // Drops what was recorded while the lane was set up, so the count below belongs to the
  // publication alone.
  driver_.calls.clear();
  lane.PublishSoon();
  driver_io.run();
  ASSERT_EQ(driver_.calls.size(), 1u);
  EXPECT_EQ(driver_.calls[0].entry, FakeDriverPort::Entry::kRotor);
  EXPECT_EQ(driver_.calls[0].message, ROTOR_GET_POSITION);

  // Run does nothing, so the driver calls seen afterwards come from publishing the radio part that
  // touched() names.
  struct RadioJob final : DriverJob {
    void Run() override {}
    void Finished() override {}
    unsigned touched() const override { return kRadioPart; }
  } job;
  driver_.calls.clear();
  lane.Submit(job);
  // The first run() ended for lack of work and left the io_context stopped; without restart() the
  // next run() would return at once and the job would never run.
  driver_io.restart();
  driver_io.run();
  ASSERT_EQ(driver_.calls.size(), 2u);
  EXPECT_EQ(driver_.calls[0].entry, FakeDriverPort::Entry::kRadio);
  EXPECT_EQ(driver_.calls[0].message, RADIO_GET_FREQUENCY);
  EXPECT_EQ(driver_.calls[1].message, RADIO_GET_MODE);
}

}  // namespace
}  // namespace zazo::zazod
