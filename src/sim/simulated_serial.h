#ifndef ZAZO_SIM_SIMULATED_SERIAL_H_
#define ZAZO_SIM_SIMULATED_SERIAL_H_

#include <atomic>
#include <cstdint>

#include "platform/clock.h"
#include "sim/byte_sink.h"
#include "sim/serial_side.h"

namespace zazo::sim {

// The board's two 2651-type serial controllers behind one register select.
//
// Board face (SerialSide): the select's low two bits pick the register a
// data-port access reaches: 0 data (transmit on write, receive holding on
// read), 1 mode registers 1 and 2 in turn, 2 status (read; writes are
// ignored), 3 command. Reading the command register points the controller
// back at mode register 1, as the real part does, which is why programming
// starts with that read.
//
// Status bits: 0 transmitter ready (transmitter enabled, not sending, and
// not held busy by the test face), 1 a received byte is waiting, 2
// transmitter empty (the same as bit 0). Other bits read 0.
//
// A byte written to the data register is sent with the line settings of that
// moment when the controller has been programmed (both mode registers
// written at least once) and its transmitter is enabled (command bit 0).
// Otherwise it is not sent and counts as a line error.
//
// Wire time (with a clock): a byte takes one character time of its line on
// the wire (start bit, data bits, the parity bit when parity is on, stop
// bits, at the programmed rate; CharacterMicros). The transmitter shows ready
// again only once that time has passed, and the byte reaches the sink then.
// A byte written while the transmitter is still sending is an overrun: it
// takes the place of the byte being sent, which is lost, as on the chip.
// Reception mirrors it: a byte handed to Receive() is waiting only one
// character time later, and one that completes while the previous is still
// unread replaces it and counts as a receive overrun.
//
// Instant (no clock): every byte reaches the sink as it is written and the
// transmitter is ready again at once.
//
// Due bytes reach the sink at the next access to either controller or at
// DeliverDue(); a host that must see the last byte of a burst on time calls
// DeliverDue() once next_delivery_micros() has passed.
//
// Test face: the methods below the board face. Everything runs on the thread
// that writes the board's ports, except that the counts of overruns may be
// read from any thread (a status page); nothing allocates.
class SimulatedSerial : public SerialSide {
 public:
  static constexpr int kControllers = 2;

  // `clock` (which must outlive this object) times the wire; null gives the
  // instant transmitter.
  explicit SimulatedSerial(const Clock* clock = nullptr) : clock_(clock) {}

  // Command register bits.
  static constexpr std::uint8_t kCommandTxEnable = 0x01;
  static constexpr std::uint8_t kCommandRxEnable = 0x04;

  // Status register bits.
  static constexpr std::uint8_t kStatusTxReady = 0x01;
  static constexpr std::uint8_t kStatusRxReady = 0x02;
  static constexpr std::uint8_t kStatusTxEmpty = 0x04;

  // SerialSide. A controller number outside 0..1 reaches nothing (reads 0).
  void WriteRegisterSelect(std::uint8_t value) override;
  std::uint8_t ReadData(int controller) override;
  void WriteData(int controller, std::uint8_t value) override;

  // Where a controller's bytes go; null (the default) delivers them nowhere
  // but still counts them. The sink must outlive its use here.
  void SetSink(int controller, ByteSink* sink);

  // Fault mode: the transmitter never reports ready, and a byte written
  // anyway is lost (a line error).
  void SetTransmitterNeverReady(int controller, bool never_ready);

  // After each transmitted byte, the transmitter shows not ready for the
  // next `status_reads` status reads (0, the default: always ready).
  void SetTransmitterBusyReads(int controller, int status_reads);

  // A byte arrives from the radio. Taken into the receive holding register
  // (replacing one not yet read) when the receiver is enabled; otherwise
  // lost. With wire time it is waiting one character time later (a byte
  // still arriving then completes at once). Returns whether it was taken.
  bool Receive(int controller, std::uint8_t byte);

  // Hands every byte whose character time has passed to its sink, and
  // completes every received byte that has arrived.
  void DeliverDue();
  // When the next byte in flight (sent or received) completes, in the
  // clock's microseconds; -1 when none is in flight.
  std::int64_t next_delivery_micros() const;

  // When the newest byte written to `controller` for sending leaves the
  // wire (the end of its stop bits), in the clock's microseconds; known as
  // the byte is written, before the wire has carried it. -1 before the
  // first such byte and for the instant transmitter.
  std::int64_t last_off_wire_micros(int controller) const;

  // What the controller holds and what it has done.
  std::uint8_t register_select() const { return select_; }
  std::uint8_t command(int controller) const;
  bool programmed(int controller) const;
  bool transmitter_enabled(int controller) const;
  LineSettings line(int controller) const;
  int delivered(int controller) const;
  int line_errors(int controller) const;
  // Bytes written while the transmitter was still sending (each cost the byte
  // being sent), and received bytes that replaced an unread one.
  int overruns(int controller) const;
  int receive_overruns(int controller) const;
  bool wire_timed() const { return clock_ != nullptr; }

 private:
  struct Controller {
    std::uint8_t mode[2] = {0, 0};
    bool mode_written[2] = {false, false};
    int mode_pointer = 0;  // the mode register the next access reaches
    std::uint8_t command = 0;
    bool never_ready = false;
    int busy_reads = 0;
    int busy_left = 0;
    std::uint8_t received = 0;
    bool received_waiting = false;
    int delivered = 0;
    int line_errors = 0;
    std::atomic<int> overruns{0};
    std::atomic<int> receive_overruns{0};
    ByteSink* sink = nullptr;
    // The byte on the wire (wire time only) and when its stop bits end.
    bool sending = false;
    std::uint8_t sending_byte = 0;
    LineSettings sending_line;
    std::int64_t sent_at = 0;
    std::int64_t last_off_wire = -1;  // the newest byte's sent_at, kept once it is delivered
    // The byte arriving (wire time only) and when it is complete.
    bool arriving = false;
    std::uint8_t arriving_byte = 0;
    std::int64_t arrived_at = 0;
  };

  Controller* At(int controller);
  const Controller* At(int controller) const;
  bool TransmitterReady(const Controller& c) const;
  std::uint8_t Status(Controller& c);
  std::int64_t Now() const { return clock_->NowMicros(); }
  void Settle(int controller, std::int64_t now);
  void CompleteArrival(Controller& c);

  const Clock* clock_;
  std::uint8_t select_ = 0;
  Controller controllers_[kControllers];
};

}  // namespace zazo::sim

#endif  // ZAZO_SIM_SIMULATED_SERIAL_H_
