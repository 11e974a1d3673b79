#ifndef ZAZO_SIM_SIMULATED_SERIAL_H_
#define ZAZO_SIM_SIMULATED_SERIAL_H_

#include <cstdint>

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
// Status bits: 0 transmitter ready (transmitter enabled, and not held busy by
// the test face), 1 a received byte is waiting, 2 transmitter empty (the same
// as bit 0: bytes leave at once). Other bits read 0.
//
// A byte written to the data register goes to the controller's sink with the
// line settings of that moment when the controller has been programmed (both
// mode registers written at least once), its transmitter is enabled
// (command bit 0) and the transmitter is ready. Otherwise it is not
// delivered and counts as a line error.
//
// Test face: the methods below the board face. Everything runs on the thread
// that writes the board's ports; nothing here is thread-safe or allocates.
class SimulatedSerial : public SerialSide {
 public:
  static constexpr int kControllers = 2;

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
  // lost. Returns whether it was taken.
  bool Receive(int controller, std::uint8_t byte);

  // What the controller holds and what it has done.
  std::uint8_t register_select() const { return select_; }
  std::uint8_t command(int controller) const;
  bool programmed(int controller) const;
  bool transmitter_enabled(int controller) const;
  LineSettings line(int controller) const;
  int delivered(int controller) const;
  int line_errors(int controller) const;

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
    ByteSink* sink = nullptr;
  };

  Controller* At(int controller);
  const Controller* At(int controller) const;
  static bool TransmitterReady(const Controller& c);
  std::uint8_t Status(Controller& c);

  std::uint8_t select_ = 0;
  Controller controllers_[kControllers];
};

}  // namespace zazo::sim

#endif  // ZAZO_SIM_SIMULATED_SERIAL_H_
