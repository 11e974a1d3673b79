/*
 * Models serial controllers at register level, with the time each character spends on the wire. A
 * data byte written by the driver is checked against the controller's state and goes to its
 * ByteSink: at once when no character time is known, otherwise when that time has passed. Received
 * bytes travel the other way into a one-byte holding register. Time advances lazily: port accesses
 * and Receive call DeliverDue before they act, so they see the state as of now. Data is refused
 * until both mode registers are written and the transmitter is enabled.
 */
#include "sim/simulated_serial.h"

namespace zazo::sim {
namespace {

// The board's register select values.
constexpr std::uint8_t kSelectData = 0;
constexpr std::uint8_t kSelectMode = 1;
constexpr std::uint8_t kSelectStatus = 2;
constexpr std::uint8_t kSelectCommand = 3;

// Mode register 2, bits 3-0: the controller's internal rate generator.
// 134.5 baud is kept as 134.
constexpr std::uint32_t kRates[16] = {
    50,   75,   110,  134,  150,  300,  600,  1200,  //
    1800, 2000, 2400, 3600, 4800, 7200, 9600, 19200,
};

// Mode register 1, bits 7-6, in asynchronous operation.
constexpr StopBits kStopBits[4] = {StopBits::kInvalid, StopBits::kOne, StopBits::kOneAndHalf,
                                   StopBits::kTwo};

// Mode register 2, bits 5-4: 11 takes both clocks from the rate generator.
constexpr std::uint8_t kInternalClocks = 0x30;

}  // namespace

// Modes 0x4E and 0x3E, for example, give asynchronous operation, 8 data bits, no parity, one stop
// bit and 9600 baud. Bit 5 of mode 1 matters only when bit 4 turns parity on.
LineSettings DecodeLineSettings(std::uint8_t mode1, std::uint8_t mode2) {
  LineSettings line;
  line.mode1 = mode1;
  line.mode2 = mode2;
  line.asynchronous = (mode1 & 0x03) != 0;
  line.data_bits = 5 + ((mode1 >> 2) & 0x03);
  if ((mode1 & 0x10) != 0) line.parity = (mode1 & 0x20) != 0 ? Parity::kEven : Parity::kOdd;
  line.stop_bits = kStopBits[(mode1 >> 6) & 0x03];
  // Unless both clock bits are set the rate is 0; CharacterMicros then gives 0, and bytes pass
  // without delay.
  line.baud = (mode2 & kInternalClocks) == kInternalClocks ? kRates[mode2 & 0x0F] : 0;
  return line;
}

std::int64_t CharacterMicros(const LineSettings& line) {
  if (line.baud == 0) return 0;
  // In half bits, so that one and a half stop bits stay whole.
  std::int64_t half_bits = 2 * (1 + line.data_bits + (line.parity != Parity::kNone ? 1 : 0));
  half_bits += line.stop_bits == StopBits::kTwo          ? 4
               : line.stop_bits == StopBits::kOneAndHalf ? 3
                                                         : 2;
  const std::int64_t per_second = 2 * static_cast<std::int64_t>(line.baud);
  // Adding per_second - 1 rounds up. Eight data bits, no parity and one stop bit at 9600 baud make
  // 20 half bits: 20,000,000 / 19,200 = 1041.67, so 1042.
  return (half_bits * 1'000'000 + per_second - 1) / per_second;
}

SimulatedSerial::Controller* SimulatedSerial::At(int controller) {
  return (controller >= 0 && controller < kControllers) ? &controllers_[controller] : nullptr;
}

const SimulatedSerial::Controller* SimulatedSerial::At(int controller) const {
  return (controller >= 0 && controller < kControllers) ? &controllers_[controller] : nullptr;
}

bool SimulatedSerial::TransmitterReady(const Controller& c) const {
  return (c.command & kCommandTxEnable) != 0 && !c.never_ready && c.busy_left == 0 && !c.sending;
}

// An unread byte is overwritten by the newer one and counted as a receive overrun.
void SimulatedSerial::CompleteArrival(Controller& c) {
  c.arriving = false;
  if (c.received_waiting) c.receive_overruns.fetch_add(1, std::memory_order_relaxed);
  c.received = c.arriving_byte;
  c.received_waiting = true;
}

void SimulatedSerial::Settle(int controller, std::int64_t now) {
  Controller& c = controllers_[controller];
  if (c.sending && now >= c.sent_at) {
    c.sending = false;
    ++c.delivered;
    if (c.sink != nullptr) c.sink->Transmit(controller, c.sending_byte, c.sending_line);
  }
  if (c.arriving && now >= c.arrived_at) CompleteArrival(c);
}

// Without a clock nothing is ever pending, since WriteData and Receive then finish within the
// call. One reading of the time serves all controllers, so they settle against the same instant.
void SimulatedSerial::DeliverDue() {
  if (clock_ == nullptr) return;
  const std::int64_t now = Now();
  for (int i = 0; i < kControllers; ++i) Settle(i, now);
}

// The earliest pending moment in either direction, or -1 when there is none. Nothing is delivered
// here, so the result may already lie in the past until DeliverDue runs.
std::int64_t SimulatedSerial::next_delivery_micros() const {
  std::int64_t next = -1;
  for (const Controller& c : controllers_) {
    if (c.sending && (next < 0 || c.sent_at < next)) next = c.sent_at;
    if (c.arriving && (next < 0 || c.arrived_at < next)) next = c.arrived_at;
  }
  return next;
}

std::uint8_t SimulatedSerial::Status(Controller& c) {
  std::uint8_t status = 0;
  // Readiness is tested before the countdown: a busy_left of 2 gives two not-ready looks and a
  // ready third, provided nothing else holds the transmitter.
  if (TransmitterReady(c)) {
    status |= kStatusTxReady | kStatusTxEmpty;
  } else if (c.busy_left > 0) {
    --c.busy_left;  // the byte in flight leaves after so many looks
  }
  if (c.received_waiting) status |= kStatusRxReady;
  return status;
}

void SimulatedSerial::WriteRegisterSelect(std::uint8_t value) {
  select_ = static_cast<std::uint8_t>(value & 0x03);
}

std::uint8_t SimulatedSerial::ReadData(int controller) {
  Controller* c = At(controller);
  if (c == nullptr) return 0;
  DeliverDue();
  switch (select_) {
    case kSelectData:
      c->received_waiting = false;
      return c->received;
    case kSelectMode: {
      const std::uint8_t value = c->mode[c->mode_pointer];
      c->mode_pointer ^= 1;
      return value;
    }
    case kSelectStatus:
      return Status(*c);
    case kSelectCommand:
    default:
      // Reading the command register rewinds the mode pointer, so the next mode access reaches
      // mode register 1.
      c->mode_pointer = 0;
      return c->command;
  }
}

void SimulatedSerial::WriteData(int controller, std::uint8_t value) {
  Controller* c = At(controller);
  if (c == nullptr) return;
  DeliverDue();
  switch (select_) {
    case kSelectData: {
      // While a byte is on the wire a new one is accepted as an overrun, even during the busy
      // countdown. With the wire idle, that countdown refuses it, and a refused byte is dropped
      // and counted in line_errors.
      const bool overrun = c->sending;
      if (!programmed(controller) || (!overrun && !TransmitterReady(*c)) ||
          (overrun && ((c->command & kCommandTxEnable) == 0 || c->never_ready))) {
        ++c->line_errors;
        return;
      }
      c->busy_left = c->busy_reads;
      const LineSettings l = line(controller);
      const std::int64_t character = clock_ != nullptr ? CharacterMicros(l) : 0;
      if (character == 0) {
        ++c->delivered;
        if (c->sink != nullptr) c->sink->Transmit(controller, value, l);
        return;
      }
      // The new byte takes the place of the one still on the wire.
      if (overrun) c->overruns.fetch_add(1, std::memory_order_relaxed);
      // The replaced byte reaches neither the sink nor the delivered count, and a full character
      // time starts again from now.
      c->sending = true;
      c->sending_byte = value;
      c->sending_line = l;
      c->sent_at = Now() + character;
      c->last_off_wire = c->sent_at;
      return;
    }
    case kSelectMode:
      c->mode[c->mode_pointer] = value;
      c->mode_written[c->mode_pointer] = true;
      c->mode_pointer ^= 1;
      return;
    case kSelectStatus:
      return;  // the synchronous-mode registers; nothing the board uses
    case kSelectCommand:
    default:
      c->command = value;
      // Disabling the receiver discards both an unread byte and one still arriving.
      if ((c->command & kCommandRxEnable) == 0) c->received_waiting = c->arriving = false;
      return;
  }
}

std::int64_t SimulatedSerial::last_off_wire_micros(int controller) const {
  const Controller* c = At(controller);
  return c != nullptr ? c->last_off_wire : -1;
}

void SimulatedSerial::SetSink(int controller, ByteSink* sink) {
  if (Controller* c = At(controller)) c->sink = sink;
}

void SimulatedSerial::SetTransmitterNeverReady(int controller, bool never_ready) {
  if (Controller* c = At(controller)) c->never_ready = never_ready;
}

// Ends any countdown in progress; the new number applies from the next accepted byte.
void SimulatedSerial::SetTransmitterBusyReads(int controller, int status_reads) {
  if (Controller* c = At(controller)) {
    c->busy_reads = status_reads < 0 ? 0 : status_reads;
    c->busy_left = 0;
  }
}

// Returns false only when the byte cannot enter: unknown controller or receiver disabled. A byte
// still arriving is completed early to make room, which may overwrite an unread one; the result is
// true even then.
bool SimulatedSerial::Receive(int controller, std::uint8_t byte) {
  Controller* c = At(controller);
  if (c == nullptr || (c->command & kCommandRxEnable) == 0) return false;
  DeliverDue();
  const std::int64_t character = clock_ != nullptr ? CharacterMicros(line(controller)) : 0;
  if (c->arriving) CompleteArrival(*c);
  c->arriving_byte = byte;
  if (character == 0) {
    CompleteArrival(*c);
    return true;
  }
  c->arriving = true;
  c->arrived_at = Now() + character;
  return true;
}

std::uint8_t SimulatedSerial::command(int controller) const {
  const Controller* c = At(controller);
  return c != nullptr ? c->command : 0;
}

bool SimulatedSerial::programmed(int controller) const {
  const Controller* c = At(controller);
  return c != nullptr && c->mode_written[0] && c->mode_written[1];
}

bool SimulatedSerial::transmitter_enabled(int controller) const {
  return (command(controller) & kCommandTxEnable) != 0;
}

// Decoded afresh from the mode registers at each call. WriteData therefore stores a copy with the
// byte, so a later mode change does not alter one in flight.
LineSettings SimulatedSerial::line(int controller) const {
  const Controller* c = At(controller);
  return c != nullptr ? DecodeLineSettings(c->mode[0], c->mode[1]) : LineSettings{};
}

int SimulatedSerial::delivered(int controller) const {
  const Controller* c = At(controller);
  return c != nullptr ? c->delivered : 0;
}

int SimulatedSerial::line_errors(int controller) const {
  const Controller* c = At(controller);
  return c != nullptr ? c->line_errors : 0;
}

int SimulatedSerial::overruns(int controller) const {
  const Controller* c = At(controller);
  return c != nullptr ? c->overruns.load(std::memory_order_relaxed) : 0;
}

int SimulatedSerial::receive_overruns(int controller) const {
  const Controller* c = At(controller);
  return c != nullptr ? c->receive_overruns.load(std::memory_order_relaxed) : 0;
}

}  // namespace zazo::sim
