/*
 * Writes the simulated serial controllers' registers as a driver would and checks which bytes
 * reach a sink, with which line settings, and which are counted as lost. A controller sends only
 * after both mode registers are written and its transmitter is enabled, so the helpers program it
 * in that order, starting with a command read that resets the mode pointer. The first tests use no
 * clock and model a busy transmitter by counting status reads. Later ones give each byte its time
 * on the wire, and the last group sends through the driver's own serial routines.
 */
#include "sim/simulated_serial.h"

#include <gtest/gtest.h>

#include <vector>

#include "board/serial_port.h"
#include "driver/driver.h"
#include "sim/simulated_board.h"
#include "support/virtual_clock.h"

namespace zazo::sim {
namespace {

// Values for the register select, which decides what the next data read or write reaches.
constexpr std::uint8_t kData = 0, kMode = 1, kStatus = 2, kCommand = 3;

// The rows show how the bits split. 0x7A is 01 11 10 10 from the top: one stop bit, parity on and
// even, seven data bits, asynchronous. The low four bits of the second byte pick the rate, and
// with its clock bits clear, as in 0x03, the rate is 0.
TEST(DecodeLineSettings, ModeRegisters) {
  const struct {
    std::uint8_t mode1, mode2;
    std::uint32_t baud;
    int data_bits;
    Parity parity;
    StopBits stop;
    bool async;
  } cases[] = {
      {0xCE, 0x3C, 4800, 8, Parity::kNone, StopBits::kTwo, true},
      {0x4A, 0x3E, 9600, 7, Parity::kNone, StopBits::kOne, true},
      {0x82, 0x35, 300, 5, Parity::kNone, StopBits::kOneAndHalf, true},
      {0xDE, 0x37, 1200, 8, Parity::kOdd, StopBits::kTwo, true},
      {0x7A, 0x3A, 2400, 7, Parity::kEven, StopBits::kOne, true},
      {0x2E, 0x3C, 4800, 8, Parity::kNone, StopBits::kInvalid, true},  // even bit alone
      {0x0E, 0x30, 50, 8, Parity::kNone, StopBits::kInvalid, true},
      {0xCC, 0x3F, 19200, 8, Parity::kNone, StopBits::kTwo, false},
      {0xCE, 0x03, 0, 8, Parity::kNone, StopBits::kTwo, true},  // external clocks
      {0xCE, 0x33, 134, 8, Parity::kNone, StopBits::kTwo, true},
  };
  for (const auto& c : cases) {
    const LineSettings l = DecodeLineSettings(c.mode1, c.mode2);
    // The casts make the bytes print as numbers; a std::uint8_t would go out as a character.
    SCOPED_TRACE(::testing::Message() << std::hex << int{c.mode1} << " " << int{c.mode2});
    EXPECT_EQ(l.baud, c.baud);
    EXPECT_EQ(l.data_bits, c.data_bits);
    EXPECT_EQ(l.parity, c.parity);
    EXPECT_EQ(l.stop_bits, c.stop);
    EXPECT_EQ(l.asynchronous, c.async);
    // The raw bytes are kept beside the decoded values, so settings that decode alike still
    // compare as different.
    EXPECT_EQ(l.mode1, c.mode1);
    EXPECT_EQ(l.mode2, c.mode2);
  }
}

class SimulatedSerialTest : public ::testing::Test {
 protected:
  SimulatedSerialTest() {
    // Both controllers share one sink. Each entry carries its controller's number, so the order of
    // arrival across the two can be checked.
    serial_.SetSink(0, &sink_);
    serial_.SetSink(1, &sink_);
  }

  // Brings a controller from any state to a known one. The default command 0x11 turns on the
  // transmitter only; 0x15 adds the receiver.
  void Program(int c, std::uint8_t mode1, std::uint8_t mode2, std::uint8_t command = 0x11) {
    serial_.WriteRegisterSelect(kCommand);
    serial_.WriteData(c, 0x00);
    // The value is not needed: reading the command register moves the mode pointer back to
    // register 1. Without it, an odd number of earlier mode writes would swap the two bytes.
    serial_.ReadData(c);
    serial_.WriteRegisterSelect(kMode);
    serial_.WriteData(c, mode1);
    // Selecting the mode register again does not move the pointer, so this byte still lands in
    // register 2.
    serial_.WriteRegisterSelect(kMode);
    serial_.WriteData(c, mode2);
    serial_.WriteRegisterSelect(kCommand);
    // Sent last, so the transmitter comes on with both mode registers already set.
    serial_.WriteData(c, command);
  }

  void Send(int c, std::uint8_t byte) {
    // Selected anew for each byte, because a status read in between leaves the select elsewhere.
    serial_.WriteRegisterSelect(kData);
    serial_.WriteData(c, byte);
  }

  std::uint8_t Status(int c) {
    serial_.WriteRegisterSelect(kStatus);
    return serial_.ReadData(c);
  }

  SimulatedSerial serial_;
  MemorySink sink_;
};

TEST_F(SimulatedSerialTest, DeliversBytesWithTheirLineSettings) {
  Program(0, 0xCE, 0x3C);
  Program(1, 0x7A, 0x3E);
  Send(0, 0x41);
  Send(1, 0x42);
  Program(0, 0x4A, 0x35);  // new settings apply to later bytes only
  Send(0, 0x43);
  ASSERT_EQ(sink_.entries.size(), 3u);
  // The first entry keeps the old settings although the controller has been reprogrammed since, so
  // each entry holds the settings in force when its byte was sent.
  EXPECT_EQ(sink_.entries[0], (MemorySink::Entry{0, 0x41, DecodeLineSettings(0xCE, 0x3C)}));
  EXPECT_EQ(sink_.entries[1], (MemorySink::Entry{1, 0x42, DecodeLineSettings(0x7A, 0x3E)}));
  EXPECT_EQ(sink_.entries[2], (MemorySink::Entry{0, 0x43, DecodeLineSettings(0x4A, 0x35)}));
  EXPECT_EQ(sink_.entries[1].line.parity, Parity::kEven);
  EXPECT_EQ(sink_.BytesOf(0), (std::vector<std::uint8_t>{0x41, 0x43}));
  EXPECT_EQ(serial_.delivered(0), 2);
  EXPECT_EQ(serial_.line_errors(0), 0);
}

// Each missing condition loses one byte: 0x01, 0x02, 0x03 and 0x05 make four line errors, and only
// 0x04 gets through.
TEST_F(SimulatedSerialTest, UnprogrammedOrDisabledTransmitterCountsLineErrors) {
  Send(0, 0x01);  // never programmed
  serial_.WriteRegisterSelect(kCommand);
  serial_.WriteData(0, 0x11);
  Send(0, 0x02);  // enabled but no mode registers
  serial_.WriteRegisterSelect(kMode);
  serial_.WriteData(0, 0xCE);
  Send(0, 0x03);  // only mode register 1
  // The data write in between has not moved the mode pointer, so this selects register 2.
  serial_.WriteRegisterSelect(kMode);
  serial_.WriteData(0, 0x3C);
  EXPECT_TRUE(serial_.programmed(0));
  Send(0, 0x04);  // delivered
  // Both mode registers are valid here; the command without the enable bit is the only reason for
  // the loss.
  Program(0, 0xCE, 0x3C, 0x00);
  EXPECT_FALSE(serial_.transmitter_enabled(0));
  Send(0, 0x05);  // transmitter off
  EXPECT_EQ(sink_.BytesOf(0), std::vector<std::uint8_t>{0x04});
  EXPECT_EQ(serial_.line_errors(0), 4);
  EXPECT_EQ(serial_.delivered(0), 1);
  EXPECT_EQ(serial_.line_errors(1), 0);
}

TEST_F(SimulatedSerialTest, ModeRegistersAreWrittenInTurnAndCommandReadResetsThePointer) {
  serial_.WriteRegisterSelect(kMode);
  serial_.WriteData(0, 0x11);  // mode 1
  serial_.WriteData(0, 0x22);  // mode 2
  serial_.WriteData(0, 0x33);  // mode 1 again
  // The third write wrapped round to register 1 and replaced 0x11, leaving register 2 as it was.
  EXPECT_EQ(serial_.line(0).mode1, 0x33);
  EXPECT_EQ(serial_.line(0).mode2, 0x22);
  // The pointer is at mode 2 now; reading the command register moves it back.
  serial_.WriteRegisterSelect(kCommand);
  serial_.ReadData(0);
  serial_.WriteRegisterSelect(kMode);
  serial_.WriteData(0, 0x44);
  EXPECT_EQ(serial_.line(0).mode1, 0x44);
  EXPECT_EQ(serial_.line(0).mode2, 0x22);
  // Mode registers read back in turn as well.
  serial_.WriteRegisterSelect(kCommand);
  serial_.ReadData(0);
  serial_.WriteRegisterSelect(kMode);
  // Reads advance the same kind of pointer, so two in a row return both registers.
  EXPECT_EQ(serial_.ReadData(0), 0x44);
  EXPECT_EQ(serial_.ReadData(0), 0x22);
  // The other controller has a pointer of its own.
  EXPECT_FALSE(serial_.programmed(1));
}

TEST_F(SimulatedSerialTest, SelectIsSharedByBothControllers) {
  Program(0, 0xCE, 0x3C);
  Program(1, 0xCE, 0x3C);
  // One select serves both writes below, each going to its own controller.
  serial_.WriteRegisterSelect(kData);
  serial_.WriteData(0, 0x0A);
  serial_.WriteData(1, 0x0B);
  EXPECT_EQ(sink_.BytesOf(0), std::vector<std::uint8_t>{0x0A});
  EXPECT_EQ(sink_.BytesOf(1), std::vector<std::uint8_t>{0x0B});
  // 0x07 keeps only its low two bits, 3, which is the command register.
  serial_.WriteRegisterSelect(0x07);  // the board decodes the low two bits
  EXPECT_EQ(serial_.register_select(), kCommand);
}

TEST_F(SimulatedSerialTest, StatusShowsTransmitterReadyOnlyWhenEnabled) {
  EXPECT_EQ(Status(0) & SimulatedSerial::kStatusTxReady, 0);
  Program(0, 0xCE, 0x3C);
  // An exact comparison, so it also shows that no receive bit is set.
  EXPECT_EQ(Status(0), SimulatedSerial::kStatusTxReady | SimulatedSerial::kStatusTxEmpty);
  serial_.SetTransmitterNeverReady(0, true);
  EXPECT_EQ(Status(0) & SimulatedSerial::kStatusTxReady, 0);
  // The byte is not held back for later: it counts as a line error and never reaches the sink.
  Send(0, 0x01);  // written anyway: lost
  EXPECT_EQ(serial_.line_errors(0), 1);
  EXPECT_TRUE(sink_.entries.empty());
  serial_.SetTransmitterNeverReady(0, false);
  EXPECT_NE(Status(0) & SimulatedSerial::kStatusTxReady, 0);
}

TEST_F(SimulatedSerialTest, BusyTransmitterComesUpAfterSetReads) {
  Program(0, 0xCE, 0x3C);
  serial_.SetTransmitterBusyReads(0, 3);
  // The setting alone does not make the transmitter busy; that begins with the next byte written.
  EXPECT_NE(Status(0) & SimulatedSerial::kStatusTxReady, 0);
  Send(0, 0x01);
  // Three reads report busy after the byte and the fourth reports ready. The 0x03 written straight
  // after 0x02 has had no such reads, so it is the new byte that is lost.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Status(0) & SimulatedSerial::kStatusTxReady, 0) << i;
  EXPECT_NE(Status(0) & SimulatedSerial::kStatusTxReady, 0);
  Send(0, 0x02);
  Send(0, 0x03);  // without waiting: lost
  EXPECT_EQ(sink_.BytesOf(0), (std::vector<std::uint8_t>{0x01, 0x02}));
  EXPECT_EQ(serial_.line_errors(0), 1);
}

TEST_F(SimulatedSerialTest, ReceiveNeedsTheReceiver) {
  Program(0, 0xCE, 0x3C);  // transmitter only, as the driver programs it
  // Refused outright, so the caller learns that the byte went nowhere.
  EXPECT_FALSE(serial_.Receive(0, 0x55));
  EXPECT_EQ(Status(0) & SimulatedSerial::kStatusRxReady, 0);
  Program(0, 0xCE, 0x3C, 0x15);
  EXPECT_TRUE(serial_.Receive(0, 0x55));
  EXPECT_NE(Status(0) & SimulatedSerial::kStatusRxReady, 0);
  serial_.WriteRegisterSelect(kData);
  // Reading the data register takes the byte and clears the ready bit.
  EXPECT_EQ(serial_.ReadData(0), 0x55);
  EXPECT_EQ(Status(0) & SimulatedSerial::kStatusRxReady, 0);
}

// The board has controllers 0 and 1. Any other number, negative ones included, reads as 0 and is
// ignored on writing, without counting an error.
TEST_F(SimulatedSerialTest, ControllersOutsideTheBoardReachNothing) {
  serial_.WriteRegisterSelect(kData);
  serial_.WriteData(2, 0x01);
  serial_.WriteData(-1, 0x01);
  EXPECT_EQ(serial_.ReadData(5), 0);
  EXPECT_FALSE(serial_.programmed(2));
  EXPECT_EQ(serial_.line_errors(2), 0);
  EXPECT_TRUE(sink_.entries.empty());
}

// The time is the number of bits, start bit included, times 1,000,000 over the rate, rounded to
// the nearest microsecond. 4800 8N2 has 1 + 8 + 2 = 11 bits: 11,000,000 / 4800 = 2291.67, so 2292.
// A rate of 0 gives 0, with no division.
TEST(CharacterMicros, StartDataParityAndStopBitsAtTheRate) {
  const struct {
    std::uint8_t mode1, mode2;
    std::int64_t micros;
  } cases[] = {
      {0x4E, 0x3E, 1042},    // 9600 8N1: 10 bits
      {0xCE, 0x3C, 2292},    // 4800 8N2: 11 bits
      {0xCE, 0x35, 36667},   // 300 8N2
      {0xDE, 0x37, 10000},   // 1200 8O2: 12 bits
      {0x7A, 0x3A, 4167},    // 2400 7E1: 10 bits
      {0x82, 0x35, 25000},   // 300 5N1.5: 7.5 bits
      {0x0E, 0x3E, 1042},    // invalid stop length: one
      {0xCE, 0x30, 220000},  // rate code 0: 50 baud
      {0xCE, 0x0C, 0},       // external clocks: no rate
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << int{c.mode1} << " " << int{c.mode2});
    EXPECT_EQ(CharacterMicros(DecodeLineSettings(c.mode1, c.mode2)), c.micros);
  }
}

// The transmitter and receiver on a clock: each byte takes its character
// time on the wire.
class WireTimedSerialTest : public ::testing::Test {
 protected:
  static constexpr std::int64_t kChar9600 = 1042;  // 8N1

  WireTimedSerialTest() {
    serial_.SetSink(0, &sink_);
    serial_.SetSink(1, &sink_);
    // Controller 1 stays unprogrammed until a test sets it up.
    Program(0, 0x11);
  }
  void Program(int c, std::uint8_t command) {
    serial_.WriteRegisterSelect(kCommand);
    serial_.WriteData(c, 0x00);
    serial_.ReadData(c);
    serial_.WriteRegisterSelect(kMode);
    // Both bytes go out under one select, since the pointer moves on by itself after the first.
    serial_.WriteData(c, 0x4E);
    serial_.WriteData(c, 0x3E);
    serial_.WriteRegisterSelect(kCommand);
    serial_.WriteData(c, command);
  }
  void Send(int c, std::uint8_t byte) {
    serial_.WriteRegisterSelect(kData);
    serial_.WriteData(c, byte);
  }
  bool Ready(int c, std::uint8_t bit) {
    serial_.WriteRegisterSelect(kStatus);
    return (serial_.ReadData(c) & bit) != 0;
  }

  // Declared before the serial object that is given its address, so it is built first and
  // destroyed last.
  zazo::testing::VirtualClock clock_;
  SimulatedSerial serial_{&clock_};
  MemorySink sink_;
};

TEST_F(WireTimedSerialTest, TransmitterIsBusyForOneCharacterAndTheByteArrivesThen) {
  EXPECT_TRUE(serial_.wire_timed());
  // -1 means that nothing has been sent yet; 0 would be a valid time on this clock.
  EXPECT_EQ(serial_.last_off_wire_micros(0), -1);
  ASSERT_TRUE(Ready(0, SimulatedSerial::kStatusTxReady));
  Send(0, 0x41);
  EXPECT_EQ(serial_.next_delivery_micros(), kChar9600);
  // Known as the byte is written, and kept once it has gone.
  EXPECT_EQ(serial_.last_off_wire_micros(0), kChar9600);
  // One microsecond short of the character time the byte must still be on the wire; the next step
  // completes it.
  clock_.Elapse(kChar9600 - 1);
  EXPECT_FALSE(Ready(0, SimulatedSerial::kStatusTxReady));
  EXPECT_TRUE(sink_.entries.empty());
  clock_.Elapse(1);
  EXPECT_TRUE(Ready(0, SimulatedSerial::kStatusTxReady));
  EXPECT_EQ(sink_.BytesOf(0), std::vector<std::uint8_t>{0x41});
  EXPECT_EQ(sink_.entries[0].line.baud, 9600u);
  EXPECT_EQ(serial_.next_delivery_micros(), -1);
  // The other controller is not held up by this one.
  Program(1, 0x11);
  Send(0, 0x42);
  EXPECT_TRUE(Ready(1, SimulatedSerial::kStatusTxReady));
  // A host delivers the last byte of a burst once its time has come.
  const std::int64_t off_wire = serial_.next_delivery_micros();
  EXPECT_EQ(serial_.last_off_wire_micros(0), off_wire);
  EXPECT_EQ(serial_.last_off_wire_micros(1), -1);
  clock_.Elapse(kChar9600);
  // No register is accessed after the time has passed, so the due byte is handed over by this
  // call.
  serial_.DeliverDue();
  EXPECT_EQ(serial_.last_off_wire_micros(0), off_wire);
  EXPECT_EQ(sink_.BytesOf(0), (std::vector<std::uint8_t>{0x41, 0x42}));
  EXPECT_EQ(serial_.delivered(0), 2);
  EXPECT_EQ(serial_.overruns(0), 0);
}

// On a clock the newer byte wins, unlike the counted busy reads, where it is lost. 0x02 is written
// at 521 and takes its full 1042, so it is done at 1563; one microsecond earlier the transmitter
// is still busy. The loss counts as an overrun and not as a line error.
TEST_F(WireTimedSerialTest, ByteWrittenWhileSendingOverrunsTheOneOnTheWire) {
  Send(0, 0x01);
  clock_.Elapse(kChar9600 / 2);
  Send(0, 0x02);  // overwrites 0x01 mid-character
  EXPECT_EQ(serial_.overruns(0), 1);
  clock_.Elapse(kChar9600 - 1);
  EXPECT_FALSE(Ready(0, SimulatedSerial::kStatusTxReady));  // 0x02 started anew
  clock_.Elapse(1);
  EXPECT_TRUE(Ready(0, SimulatedSerial::kStatusTxReady));
  EXPECT_EQ(sink_.BytesOf(0), std::vector<std::uint8_t>{0x02});
  EXPECT_EQ(serial_.delivered(0), 1);
  EXPECT_EQ(serial_.line_errors(0), 0);
  EXPECT_EQ(serial_.overruns(1), 0);
}

TEST_F(WireTimedSerialTest, ReceptionTakesACharacterAndAnUnreadByteIsOverrun) {
  Program(0, 0x15);  // receiver on
  // Receive starts the character; the ready bit comes only after its time on the wire.
  ASSERT_TRUE(serial_.Receive(0, 0x55));
  EXPECT_FALSE(Ready(0, SimulatedSerial::kStatusRxReady));
  clock_.Elapse(kChar9600);
  EXPECT_TRUE(Ready(0, SimulatedSerial::kStatusRxReady));
  serial_.WriteRegisterSelect(kData);
  EXPECT_EQ(serial_.ReadData(0), 0x55);
  // Two bytes without a read between them: the second replaces the first.
  serial_.Receive(0, 0x61);
  // 0x61 has fully arrived and waits unread, so 0x62 replaces it when its own character ends.
  clock_.Elapse(kChar9600);
  serial_.Receive(0, 0x62);
  clock_.Elapse(kChar9600);
  EXPECT_TRUE(Ready(0, SimulatedSerial::kStatusRxReady));
  EXPECT_EQ(serial_.receive_overruns(0), 1);
  serial_.WriteRegisterSelect(kData);
  EXPECT_EQ(serial_.ReadData(0), 0x62);
  EXPECT_FALSE(Ready(0, SimulatedSerial::kStatusRxReady));
}

// The driver's programming and sends, through the simulated board.
class DriverOnSimulatedSerialTest : public SimulatedSerialTest {
 protected:
  DriverOnSimulatedSerialTest() : d_(MakePlatform()) {}
  Platform MakePlatform() {
    Platform p;
    // Only the ports are set, which is all that programming and sending need in these tests.
    p.ports = &board_;
    return p;
  }
  // The order matters: the board needs the clock, and the driver is built last, from the board's
  // address. The serial object sits in the base class and so already exists.
  zazo::testing::VirtualClock clock_;
  SimulatedBoard board_{clock_, &serial_};
  Driver d_;
};

TEST_F(DriverOnSimulatedSerialTest, EnabledPortsCarryTheDriversBytes) {
  // Port A differs from the defaults of port B in rate, parity, data bits and stop bits, so
  // settings sent to the wrong controller would show.
  d_.board.port_a = SerialSettings{9600, 3, 7, 1};
  d_.board.port_b = SerialSettings{};
  InitSerialPorts(d_);
  EXPECT_TRUE(serial_.transmitter_enabled(0));
  EXPECT_TRUE(serial_.transmitter_enabled(1));
  EXPECT_EQ(serial_.line(0).baud, 9600u);
  EXPECT_EQ(serial_.line(0).data_bits, 7);
  EXPECT_EQ(serial_.line(0).parity, Parity::kEven);
  EXPECT_EQ(serial_.line(0).stop_bits, StopBits::kOne);
  EXPECT_EQ(serial_.line(1).baud, 4800u);
  EXPECT_EQ(serial_.line(1).stop_bits, StopBits::kTwo);
  // Address 0x3E2 reaches controller 0 and 0x3E3 controller 1. The send to 0 reaches neither and,
  // as the stray count shows, touches no other port.
  SendSerialByte(d_, 0x3E2, 0x31);
  SendSerialByte(d_, 0x3E3, 0x32);
  SendSerialByte(d_, 0, 0x33);
  EXPECT_EQ(sink_.BytesOf(0), std::vector<std::uint8_t>{0x31});
  EXPECT_EQ(sink_.BytesOf(1), std::vector<std::uint8_t>{0x32});
  EXPECT_EQ(sink_.entries[0].line, serial_.line(0));
  EXPECT_EQ(board_.stray_accesses(), 0);
  // Programming twice lands in the same registers: the command read resets
  // the mode pointer each time.
  InitSerialPorts(d_);
  EXPECT_EQ(serial_.line(0).mode1, SerialModeByte1(d_.board.port_a));
  EXPECT_EQ(serial_.line(0).mode2, SerialModeByte2(d_.board.port_a));
}

TEST_F(DriverOnSimulatedSerialTest, SendWaitsForABusyTransmitterAndGivesUpOnADeadOne) {
  InitSerialPorts(d_);
  serial_.SetTransmitterBusyReads(0, 100);
  // Each byte keeps the transmitter busy for 100 status reads, well inside the driver's poll, so
  // all three arrive in order.
  for (std::uint8_t b : {0x01, 0x02, 0x03}) SendSerialByte(d_, 0x3E2, b);
  EXPECT_EQ(sink_.BytesOf(0), (std::vector<std::uint8_t>{0x01, 0x02, 0x03}));
  serial_.SetTransmitterBusyReads(0, 7000);  // longer than the poll
  // This byte finds the transmitter free after the short wait and then starts the 7000 busy reads
  // that the next send cannot sit out.
  SendSerialByte(d_, 0x3E2, 0x04);
  SendSerialByte(d_, 0x3E2, 0x05);  // written after 6001 reads: lost
  EXPECT_EQ(serial_.line_errors(0), 1);
  // The driver's poll is bounded, so the send returns even here. It writes the byte anyway, which
  // the controller counts as an error.
  serial_.SetTransmitterNeverReady(1, true);
  SendSerialByte(d_, 0x3E3, 0x06);
  EXPECT_EQ(serial_.line_errors(1), 1);
  EXPECT_TRUE(sink_.BytesOf(1).empty());
}

TEST_F(DriverOnSimulatedSerialTest, BytesBeforeEnableAreLineErrors) {
  // Sent without InitSerialPorts, so the byte reaches a controller that has no mode registers and
  // no enabled transmitter.
  SendSerialByte(d_, 0x3E2, 0x01);
  EXPECT_EQ(serial_.line_errors(0), 1);
  EXPECT_TRUE(sink_.entries.empty());
}

}  // namespace
}  // namespace zazo::sim
