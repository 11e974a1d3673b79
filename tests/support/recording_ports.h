/*
 * Sits between port-using code and an optional simulated device, keeping one ordered log of reads
 * and writes. A test either passes a target to forward to or sets `read_handler`, runs the code,
 * and then inspects `log` directly or through WritesTo and ReadsOf.
 */
#ifndef ZAZO_TESTS_SUPPORT_RECORDING_PORTS_H_
#define ZAZO_TESTS_SUPPORT_RECORDING_PORTS_H_

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/port_io.h"

namespace zazo::testing {

// Records every port access in order. Reads are answered by `target` when
// one is given (the simulated board, say), else by `read_handler`, else 0.
class RecordingPorts : public PortIo {
 public:
  struct Access {
    bool write;
    std::uint16_t port;
    std::uint8_t value;
    bool operator==(const Access&) const = default;
  };
  static Access Write(std::uint16_t port, std::uint8_t value) { return {true, port, value}; }
  static Access Read(std::uint16_t port, std::uint8_t value) { return {false, port, value}; }

  RecordingPorts() = default;
  explicit RecordingPorts(PortIo* target) : target_(target) {}

  std::uint8_t ReadPort(std::uint16_t port) override {
    std::uint8_t value = 0;
    if (target_ != nullptr) {
      value = target_->ReadPort(port);
    } else if (read_handler) {
      value = read_handler(port);
    }
    // Logged once the answer is known, since the entry holds the value read; WritePort logs before
    // it forwards.
    log.push_back(Read(port, value));
    return value;
  }
  void WritePort(std::uint16_t port, std::uint8_t value) override {
    log.push_back(Write(port, value));
    if (target_ != nullptr) target_->WritePort(port, value);
  }

  // Values written to one port, in order.
  std::vector<std::uint8_t> WritesTo(std::uint16_t port) const {
    // Write 1, read 7, write 2 on the same port give {1, 2}.
    std::vector<std::uint8_t> out;
    for (const Access& a : log) {
      if (a.write && a.port == port) out.push_back(a.value);
    }
    return out;
  }
  int ReadsOf(std::uint16_t port) const {
    int n = 0;
    for (const Access& a : log) n += (!a.write && a.port == port) ? 1 : 0;
    return n;
  }

  std::function<std::uint8_t(std::uint16_t)> read_handler;
  std::vector<Access> log;

 private:
  // Not owned: the target must outlive the recorder. While it is set, read_handler is not
  // consulted.
  PortIo* target_ = nullptr;
};

}  // namespace zazo::testing

#endif  // ZAZO_TESTS_SUPPORT_RECORDING_PORTS_H_
