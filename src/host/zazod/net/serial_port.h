#ifndef ZAZO_HOST_ZAZOD_SERIAL_PORT_H_
#define ZAZO_HOST_ZAZOD_SERIAL_PORT_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace zazo::zazod {

// A serial line's settings, as --serial-line gives them: "9600,8,N,1".
struct SerialLineSettings {
  int baud = 9600;
  int data_bits = 8;  // 5..8
  char parity = 'N';  // N, E or O
  int stop_bits = 1;  // 1 or 2
};

// "BAUD,DATA,PARITY,STOP" with a standard rate from 300 to 230400, 5 to 8
// data bits, N/E/O parity (either case) and 1 or 2 stop bits.
Status ParseSerialLine(std::string_view text, SerialLineSettings* out);
std::string DescribeSerialLine(const SerialLineSettings& settings);

// Where a serial rotor server talks, as --gs232 and --easycomm give it:
// "pty" (a new pseudo-terminal), "pty:PATH" (the same, with a symlink at
// PATH to it), or the path of a serial device.
struct SerialWhere {
  bool pty = false;
  std::string path;  // the device; for a pty the symlink, or empty
};
Status ParseSerialWhere(std::string_view text, SerialWhere* out);

// An open serial line: a terminal device in raw mode at the given settings,
// or the controlling side of a new pseudo-terminal whose other side a
// tracker opens as its serial port.
//
// Raw means: bytes pass unchanged both ways, no echo, no CR/LF mapping, no
// flow control, no signals; a break arrives as one NUL byte. The
// pseudo-terminal's own side is held open for the object's life, so a
// tracker can close and reopen it (its name stays) without the daemon
// seeing a hang-up; the symlink, if any, is removed on destruction if it
// still points there. Host side; the descriptor is non-blocking.
class SerialPort {
 public:
  static Status Open(const SerialWhere& where, const SerialLineSettings& line,
                     std::unique_ptr<SerialPort>* out);
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // The descriptor to read requests from and write replies to; owned here.
  int fd() const { return fd_; }
  bool is_pty() const { return keeper_fd_ >= 0; }
  // "/dev/pts/7" or the device's path.
  const std::string& name() const { return name_; }

  // Pseudo-terminal only (0 otherwise): reply bytes written that no one
  // has read yet, and a way to drop them, so that a tracker opening the
  // terminal later does not read another's answers first.
  std::size_t UnreadReplyBytes() const;
  void DropUnreadReplies();

 private:
  SerialPort(int fd, int keeper_fd, std::string name, std::string symlink)
      : fd_(fd), keeper_fd_(keeper_fd), name_(std::move(name)), symlink_(std::move(symlink)) {}

  int fd_;
  int keeper_fd_;  // the pseudo-terminal's tracker side, held open; -1 for a device
  std::string name_;
  std::string symlink_;  // removed on destruction; empty: none
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_SERIAL_PORT_H_
