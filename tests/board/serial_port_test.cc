#include "board/serial_port.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "driver/driver.h"
#include "sim/simulated_board.h"
#include "sim/simulated_serial.h"
#include "support/recording_ports.h"
#include "support/virtual_clock.h"

namespace zazo {
namespace {

using testing::RecordingPorts;
using Access = RecordingPorts::Access;

// `ports_` is declared before `d_` because the driver is built with a pointer to it.
class SerialPortTest : public ::testing::Test {
 protected:
  SerialPortTest() : d_(MakePlatform(ports_)) {}

  static Platform MakePlatform(RecordingPorts& ports) {
    Platform p;
    p.ports = &ports;
    return p;
  }

  // Builds the nine accesses that program one controller: clear the command register, read it back
  // so that the next mode write reaches mode register 1, write both mode bytes, then write command
  // 0x11. The read is expected to give 0x00, which is what the recorder answers when no handler is
  // set.
  static std::vector<Access> ProgramSequence(std::uint16_t select, std::uint16_t data,
                                             std::uint8_t mode1, std::uint8_t mode2) {
    return {
        RecordingPorts::Write(select, 0x03), RecordingPorts::Write(data, 0x00),
        RecordingPorts::Read(data, 0x00),    RecordingPorts::Write(select, 0x01),
        RecordingPorts::Write(data, mode1),  RecordingPorts::Write(select, 0x01),
        RecordingPorts::Write(data, mode2),  RecordingPorts::Write(select, 0x03),
        RecordingPorts::Write(data, 0x11),
    };
  }

  RecordingPorts ports_;
  Driver d_;
};

TEST_F(SerialPortTest, ProgramsDefaultPortAWithNineAccesses) {
  InitSerialController(d_, 0x3E2, SerialSettings{});
  // The select port, 0x3E1, is not passed in: it follows from the board's base, while the data
  // port is the caller's.
  EXPECT_EQ(ports_.log, ProgramSequence(0x3E1, 0x3E2, 0xCE, 0x3C));
}

struct ModeCase {
  std::int16_t baud, parity, data_bits, stop_code;
  std::uint8_t mode1, mode2;
};

TEST_F(SerialPortTest, ModeBytesFollowSettings) {
  // Mode byte 1 holds the stop code in bits 7-6, parity in bits 5-4 and the data bits less 5 in
  // bits 3-2, over a fixed 0x02. So 7 data bits with even parity and stop code 1 make 0x40 + 0x30
  // + 0x08 + 0x02 = 0x7A. Mode byte 2 is 0x30 plus the rate code, which is 0 for a rate not
  // offered.
  const ModeCase cases[] = {
      {4800, 1, 8, 3, 0xCE, 0x3C},   // defaults
      {9600, 1, 7, 1, 0x4A, 0x3E},   //
      {300, 1, 5, 2, 0x82, 0x35},    //
      {1200, 1, 6, 1, 0x46, 0x37},   //
      {2400, 1, 8, 1, 0x4E, 0x3A},   //
      {19200, 1, 8, 3, 0xCE, 0x30},  // rates the board does not offer
      {0, 1, 8, 3, 0xCE, 0x30},      //
      {110, 1, 8, 3, 0xCE, 0x30},    //
      {4800, 1, 9, 3, 0xC2, 0x3C},   // 9 data bits: length bits clear
      {4800, 1, 8, 0, 0x0E, 0x3C},   // stop code 0: stop bits clear
      {4800, 2, 8, 3, 0xDE, 0x3C},   // odd parity: enable bit
      {4800, 3, 8, 3, 0xFE, 0x3C},   // even parity: enable and even bits
      {4800, 3, 7, 1, 0x7A, 0x3C},   // 7E1
      {4800, 0, 8, 3, 0xCE, 0x3C},   // unknown parity codes run without parity
      {4800, 4, 8, 3, 0xCE, 0x3C},   //
      {4800, -1, 8, 3, 0xCE, 0x3C},  //
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.baud << " " << c.parity << " " << c.data_bits << " " << c.stop_code);
    const SerialSettings s{c.baud, c.parity, c.data_bits, c.stop_code};
    EXPECT_EQ(SerialModeByte1(s), c.mode1);
    EXPECT_EQ(SerialModeByte2(s), c.mode2);
    // Each case is compared with the whole log, so the accesses of the case before have to go.
    ports_.log.clear();
    InitSerialController(d_, 0x3E3, s);
    EXPECT_EQ(ports_.log, ProgramSequence(0x3E1, 0x3E3, c.mode1, c.mode2));
  }
}

TEST_F(SerialPortTest, InitSerialPortsProgramsPortAThenPortB) {
  d_.board.port_base = 0x300;
  d_.board.port_a = SerialSettings{9600, 1, 7, 1};
  d_.board.port_b = SerialSettings{300, 1, 5, 2};
  InitSerialPorts(d_);
  // Both controllers share one select register, so Port A's sequence has to be finished before
  // Port B's starts; mixed accesses would reach the wrong registers.
  std::vector<Access> want = ProgramSequence(0x301, 0x302, 0x4A, 0x3E);
  const std::vector<Access> b = ProgramSequence(0x301, 0x303, 0x82, 0x35);
  want.insert(want.end(), b.begin(), b.end());
  EXPECT_EQ(ports_.log, want);
}

// Data port 0 stands for no port. SerialDataPort() returns it for an index other than 0 or 1, and
// programming, sending and receiving each do nothing when given it.
TEST_F(SerialPortTest, ControllerAtPortZeroIsNeverProgrammed) {
  InitSerialController(d_, 0, SerialSettings{});
  EXPECT_TRUE(ports_.log.empty());
}

TEST_F(SerialPortTest, DataPortOfPortIndex) {
  const struct {
    std::uint16_t base;
    std::int16_t index;
    std::uint16_t port;
  } cases[] = {
      {0x3E0, 0, 0x3E2}, {0x3E0, 1, 0x3E3}, {0x3E0, 2, 0},     {0x3E0, 5, 0},
      {0x3E0, -1, 0},    {0x300, 0, 0x302}, {0x300, 1, 0x303},
  };
  for (const auto& c : cases) {
    d_.board.port_base = c.base;
    EXPECT_EQ(SerialDataPort(d_, c.index), c.port) << c.base << " " << c.index;
  }
  EXPECT_TRUE(ports_.log.empty());
}

// The status register has to be selected for the poll and the data register again before the byte,
// because both are reached through the same data port.
TEST_F(SerialPortTest, SendWithReadyTransmitterWritesSelectTwiceAndDataOnce) {
  ports_.read_handler = [](std::uint16_t) -> std::uint8_t { return 0x01; };
  SendSerialByte(d_, 0x3E2, 0xA5);
  const std::vector<Access> want = {
      RecordingPorts::Write(0x3E1, 0x02),
      RecordingPorts::Read(0x3E2, 0x01),
      RecordingPorts::Write(0x3E1, 0x00),
      RecordingPorts::Write(0x3E2, 0xA5),
  };
  EXPECT_EQ(ports_.log, want);
}

TEST_F(SerialPortTest, SendPollIsBounded) {
  // Reads until the transmitter reports ready, at most 6001 of them; the
  // byte goes out in every case. Other status bits do not count as ready.
  const struct {
    int ready_on_read;  // 0: never
    int reads;
  } cases[] = {{1, 1}, {3, 3}, {6000, 6000}, {6001, 6001}, {6002, 6001}, {0, 6001}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ready_on_read);
    ports_.log.clear();
    int reads = 0;
    ports_.read_handler = [&reads, &c](std::uint16_t) -> std::uint8_t {
      ++reads;
      return (c.ready_on_read != 0 && reads >= c.ready_on_read) ? 0x01 : 0xFE;
    };
    SendSerialByte(d_, 0x3E3, 0x42);
    EXPECT_EQ(ports_.ReadsOf(0x3E3), c.reads);
    // The select is written once before the whole poll, not before each status read as in
    // receiving.
    EXPECT_EQ(ports_.WritesTo(0x3E1), (std::vector<std::uint8_t>{0x02, 0x00}));
    EXPECT_EQ(ports_.WritesTo(0x3E3), std::vector<std::uint8_t>{0x42});
    EXPECT_EQ(ports_.log.back(), RecordingPorts::Write(0x3E3, 0x42));
  }
}

TEST_F(SerialPortTest, SendToDataPortZeroIsDroppedWithoutAnyAccess) {
  SendSerialByte(d_, 0, 0x55);
  EXPECT_TRUE(ports_.log.empty());
}

// A data port obtained before the base moved is still used as given, while the select is worked
// out from the base in force at the time of the call.
TEST_F(SerialPortTest, SendKeepsCallersDataPortButFollowsCurrentSelect) {
  ports_.read_handler = [](std::uint16_t) -> std::uint8_t { return 0x01; };
  d_.board.port_base = 0x300;
  SendSerialByte(d_, 0x3E2, 0x07);
  EXPECT_EQ(ports_.WritesTo(0x301), (std::vector<std::uint8_t>{0x02, 0x00}));
  EXPECT_EQ(ports_.WritesTo(0x3E2), std::vector<std::uint8_t>{0x07});
}

// Covers the receive wait up to its limit of 10001 status reads. The data register is read even
// when nothing arrived, so the case that is never ready returns 0xC3 as well.
TEST_F(SerialPortTest, ReceivePollIsBoundedWithSelectBeforeEveryStatusRead) {
  const struct {
    int ready_on_read;  // 0: never
    int status_reads;
  } cases[] = {{1, 1}, {4, 4}, {10001, 10001}, {0, 10001}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ready_on_read);
    ports_.log.clear();
    int reads = 0;
    std::uint8_t select = 0xFF;
    ports_.read_handler = [&](std::uint16_t) -> std::uint8_t {
      // Status and data reads come in on the same port, so the handler can tell them apart only by
      // the select value the tracker noted.
      if (select == kSerialSelectData) return 0xC3;
      ++reads;
      return (c.ready_on_read != 0 && reads >= c.ready_on_read) ? 0x02 : 0xFD;
    };
    // Track the select the way the board does.
    struct SelectTracker : PortIoWrapper {
      SelectTracker(PortIo& t, std::uint8_t& s) : PortIoWrapper(t), select(s) {}
      void WritePort(std::uint16_t port, std::uint8_t value) override {
        // Noted first and then passed on, so the recorder below still logs every access.
        if (port == 0x3E1) select = value;
        PortIoWrapper::WritePort(port, value);
      }
      std::uint8_t& select;
    } tracker(ports_, select);
    d_.platform.ports = &tracker;
    EXPECT_EQ(ReceiveSerialByte(d_, 0x3E2), 0xC3);
    // The tracker lives only for this pass of the loop, so the driver must not keep pointing at
    // it.
    d_.platform.ports = &ports_;
    EXPECT_EQ(reads, c.status_reads);
    EXPECT_EQ(ports_.ReadsOf(0x3E2), c.status_reads + 1);
    // One status select is expected for every status read, then a single data select before the
    // last read.
    std::vector<std::uint8_t> selects(static_cast<std::size_t>(c.status_reads), 0x02);
    selects.push_back(0x00);
    EXPECT_EQ(ports_.WritesTo(0x3E1), selects);
    // Status reads alternate with select writes.
    ASSERT_GE(ports_.log.size(), 4u);
    EXPECT_EQ(ports_.log[0], RecordingPorts::Write(0x3E1, 0x02));
    EXPECT_FALSE(ports_.log[1].write);
    EXPECT_EQ(ports_.log[ports_.log.size() - 2], RecordingPorts::Write(0x3E1, 0x00));
    EXPECT_EQ(ports_.log.back(), RecordingPorts::Read(0x3E2, 0xC3));
  }
}

// Times are rounded up to whole microseconds: 10 bits at 4800 baud take 2083.3 us, which gives
// 2084. Settings the board cannot take are timed as they are really programmed, so 19200 runs at
// 50 baud and 11 bits take 220000 us.
TEST(SerialCharacterMicros, FollowsTheProgrammedLine) {
  const struct {
    SerialSettings settings;
    std::uint32_t micros;
  } cases[] = {
      {{9600, 1, 8, 1}, 1042},     // 10 bits
      {{4800, 1, 8, 3}, 2292},     // the defaults: 11 bits
      {{2400, 3, 7, 1}, 4167},     // 7E1
      {{1200, 2, 8, 3}, 10000},    // 8O2: 12 bits
      {{300, 1, 5, 2}, 25000},     // 7.5 bits
      {{300, 1, 8, 3}, 36667},     //
      {{4800, 1, 8, 0}, 2084},     // invalid stop length: one
      {{4800, 1, 9, 3}, 1667},     // 9 data bits program 5: 8 bits
      {{19200, 1, 8, 3}, 220000},  // not offered: rate code 0, 50 baud
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings.Baud);
    EXPECT_EQ(SerialCharacterMicros(c.settings), c.micros);
  }
}

// The waits with a clock, every port access taking a microsecond: the count
// of status reads is the least a wait makes, two character times of the
// port's programmed line the least it lasts.
TEST(SerialWaitInTime, DeadControllerIsGivenTheCountAndTwoCharacterTimes) {
  // A send look is one access, a microsecond, and a receive look is two, because the select is
  // written again each time. At 300 baud the bound of 73334 us therefore allows about 73333 send
  // looks but 36667 receive looks. At 1200 baud 10001 receive looks already last 20002 us, longer
  // than the 16668 us of two characters, so the count decides.
  const struct {
    SerialSettings line;  // as Port A was programmed
    std::uint16_t data_port;
    int send_reads, receive_reads;
  } cases[] = {
      {{9600, 1, 8, 1}, 0x3E2, 6001, 10001},   // the count is longer than 2 x 1042 us
      {{1200, 1, 8, 1}, 0x3E2, 16667, 10001},  // 2 x 8334 us
      {{300, 1, 8, 3}, 0x3E2, 73333, 36667},   // 2 x 36667 us
      {{300, 1, 8, 3}, 0x3E3, 6001, 10001},    // Port B's own line, 9600
      {{300, 1, 8, 3}, 0x2E2, 73333, 36667},   // a port of an old base: the longer line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.line.Baud << " " << c.data_port);
    testing::VirtualClock clock;
    RecordingPorts recording;
    // The status never shows ready in either direction, so each wait runs to its bound.
    recording.read_handler = [](std::uint16_t) -> std::uint8_t { return 0x00; };
    testing::BusCycleTime ports(recording, clock);
    Platform p;
    p.ports = &ports;
    p.clock = &clock;
    Driver d(p);
    d.board.port_a = c.line;
    // Port B gets a faster line than the 300 baud cases, so the results show whose line a wait
    // went by.
    d.board.port_b = SerialSettings{9600, 1, 8, 1};
    // The waits follow the line as programmed, so filling in the settings alone would not lengthen
    // them.
    InitSerialPorts(d);
    recording.log.clear();
    const std::int64_t start = clock.NowMicros();
    SendSerialByte(d, c.data_port, 0x42);
    EXPECT_EQ(recording.ReadsOf(c.data_port), c.send_reads);
    EXPECT_EQ(recording.WritesTo(c.data_port), std::vector<std::uint8_t>{0x42});
    EXPECT_GE(clock.NowMicros() - start, c.send_reads);
    recording.log.clear();
    ReceiveSerialByte(d, c.data_port);
    EXPECT_EQ(recording.ReadsOf(c.data_port), c.receive_reads + 1);
  }
}

TEST(SerialWaitInTime, ReadyTransmitterEndsTheWaitAtOnceAndUnprogrammedPortsKeepTheCount) {
  testing::VirtualClock clock;
  RecordingPorts recording;
  int reads = 0;
  recording.read_handler = [&reads](std::uint16_t) -> std::uint8_t {
    return ++reads >= 3 ? 0x01 : 0x00;
  };
  testing::BusCycleTime ports(recording, clock);
  Platform p;
  p.ports = &ports;
  p.clock = &clock;
  Driver d(p);
  d.board.port_a = SerialSettings{300, 1, 8, 3};
  InitSerialPorts(d);
  recording.log.clear();
  // Programming reads each controller's command register through the same handler, so the count
  // has to start again before the send.
  reads = 0;
  SendSerialByte(d, 0x3E2, 0x01);
  // At 300 baud the wait could have lasted more than 73000 reads; the ready bit ends it at the
  // third.
  EXPECT_EQ(recording.ReadsOf(0x3E2), 3);
  // Before any enable nothing is programmed: the count alone bounds a wait.
  Driver fresh(p);
  // Starts so far below zero that the handler cannot reach its ready answer within the wait.
  reads = -1'000'000;
  recording.log.clear();
  SendSerialByte(fresh, 0x3E2, 0x02);
  // The platform has a clock here too, but with no line programmed there is no character time to
  // wait for.
  EXPECT_EQ(recording.ReadsOf(0x3E2), 6001);
}

// Where and when each byte left the simulated wire.
struct TimedSink : sim::ByteSink {
  explicit TimedSink(const Clock& c) : clock(c) {}
  void Transmit(int, std::uint8_t byte, const sim::LineSettings&) override {
    bytes.push_back(byte);
    left_at.push_back(clock.NowMicros());
  }
  const Clock& clock;
  std::vector<std::uint8_t> bytes;
  std::vector<std::int64_t> left_at;
};

struct BurstOnTheWire {
  std::vector<std::uint8_t> bytes;
  std::vector<std::int64_t> left_at;  // from the first write
  int status_reads = 0;
  int overruns = 0;
  int pauses = 0;
  std::int64_t paused_micros = 0;
};

// Sixteen bytes through Port A of the wire-timed simulator, every port
// access a microsecond, with the host's pause (waking `wake_early` before
// its end) or without one.
BurstOnTheWire SendBurst(std::int16_t baud, bool with_pause, std::int64_t wake_early) {
  testing::VirtualClock clock;
  sim::SimulatedSerial serial(&clock);
  TimedSink sink(clock);
  serial.SetSink(0, &sink);
  sim::SimulatedBoard board(clock, &serial);
  RecordingPorts recording(&board);
  testing::BusCycleTime bus(recording, clock);
  testing::VirtualPause pause(clock, wake_early);
  Platform p;
  p.ports = &bus;
  p.clock = &clock;
  p.pause = with_pause ? &pause : nullptr;
  Driver d(p);
  d.board.port_a = SerialSettings{baud, 1, 8, 1};
  InitSerialPorts(d);
  recording.log.clear();
  const std::int64_t start = clock.NowMicros();
  for (int i = 0; i < 16; ++i) SendSerialByte(d, 0x3E2, static_cast<std::uint8_t>(0xA0 + i));
  clock.Elapse(1'000'000);
  serial.DeliverDue();
  BurstOnTheWire out;
  out.bytes = sink.bytes;
  for (std::int64_t t : sink.left_at) out.left_at.push_back(t - start);
  out.status_reads = recording.ReadsOf(0x3E2);
  out.overruns = serial.overruns(0);
  out.pauses = pause.pauses;
  out.paused_micros = pause.offered_micros;
  return out;
}

// The pause changes what the wait costs, not what the wire carries: every
// byte leaves when it left with the busy poll (the last one delivered by the
// final DeliverDue aside, within a character), none overruns another, and
// nearly all of the burst's wire time is offered to the host.
TEST(SerialWaitInTime, PausedSendKeepsTheWireTimingOfThePoll) {
  const struct {
    std::int16_t baud;
    std::int64_t wake_early;  // how early the host's pause ends
  } cases[] = {{1200, 0}, {1200, 200}, {9600, 0}, {9600, 200}, {300, 50}, {4800, 2000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.baud << " baud, waking " << c.wake_early << " us early");
    const BurstOnTheWire polled = SendBurst(c.baud, false, 0);
    const BurstOnTheWire paused = SendBurst(c.baud, true, c.wake_early);
    const std::int64_t character = SerialCharacterMicros(SerialSettings{c.baud, 1, 8, 1});
    ASSERT_EQ(polled.bytes.size(), 16u);
    EXPECT_EQ(paused.bytes, polled.bytes);
    EXPECT_EQ(polled.overruns, 0);
    EXPECT_EQ(paused.overruns, 0);
    ASSERT_EQ(paused.left_at.size(), polled.left_at.size());
    // A host that wakes early finds the transmitter as the poll does, a few
    // bus cycles apart at most. One that wakes just at the end costs the
    // status read after it, a bus cycle a byte: far under a character.
    const std::int64_t slack = c.wake_early > 0 ? 4 : 20;
    for (std::size_t i = 0; i + 1 < polled.left_at.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_LE(std::abs(paused.left_at[i] - polled.left_at[i]), slack);
    }
    // Every byte after the first waited for the one before.
    EXPECT_EQ(paused.pauses, 15);
    EXPECT_GE(paused.paused_micros, 15 * (character - 10));
    // What is left to poll is the early wake-up and a few reads per byte.
    EXPECT_LE(paused.status_reads, 15 * (c.wake_early + 3) + 1);
    EXPECT_GE(polled.status_reads, 15 * (character - 10));
  }
}

TEST(SerialWaitInTime, DeadControllerStillGetsItsCountAndTimeWhenPausing) {
  // The count of status reads is made in full, then the rest of the time
  // bound is offered as a pause.
  for (const std::int16_t baud : {1200, 300}) {
    SCOPED_TRACE(baud);
    testing::VirtualClock clock;
    RecordingPorts recording;
    recording.read_handler = [](std::uint16_t) -> std::uint8_t { return 0x00; };
    testing::BusCycleTime ports(recording, clock);
    testing::VirtualPause pause(clock, 100);
    Platform p;
    p.ports = &ports;
    p.clock = &clock;
    p.pause = &pause;
    Driver d(p);
    d.board.port_a = SerialSettings{baud, 1, 8, 1};
    InitSerialPorts(d);
    recording.log.clear();
    const std::int64_t start = clock.NowMicros();
    SendSerialByte(d, 0x3E2, 0x42);
    const std::int64_t bound = 2 * SerialCharacterMicros(d.board.port_a);
    EXPECT_GE(recording.ReadsOf(0x3E2), kSendPollRetries + 1);
    EXPECT_LE(recording.ReadsOf(0x3E2), kSendPollRetries + 1 + 100 + 3);
    EXPECT_GE(clock.NowMicros() - start, bound);
    EXPECT_EQ(recording.WritesTo(0x3E2), std::vector<std::uint8_t>{0x42});
    EXPECT_GE(pause.offered_micros, bound - kSendPollRetries - 10);
  }
}

TEST_F(SerialPortTest, ReceiveFromDataPortZeroTouchesNoPort) {
  // The result is 0, which a caller cannot tell from a received zero byte.
  EXPECT_EQ(ReceiveSerialByte(d_, 0), 0);
  EXPECT_TRUE(ports_.log.empty());
}

}  // namespace
}  // namespace zazo
