/*
 * Parses the serial settings and the place to talk, then opens a device or a new pseudo-terminal
 * in raw mode and wraps it in a SerialPort. The settings given to Open must be in the ranges
 * ParseSerialLine accepts, because MakeRaw indexes a table by the data bits without a check. For a
 * pseudo-terminal the object holds both ends; for a device keeper_fd_ is -1, which turns the two
 * unread-reply methods into no-ops. Until the SerialPort exists, each failing step closes the
 * descriptors opened before it.
 */
#include "host/zazod/net/serial_port.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <vector>

#include "host/zazod/net/pseudo_terminal.h"

namespace zazo::zazod {
namespace {

struct Rate {
  int baud;
  speed_t speed;
};

constexpr std::array kRates = {
    Rate{300, B300},     Rate{600, B600},       Rate{1200, B1200},     Rate{2400, B2400},
    Rate{4800, B4800},   Rate{9600, B9600},     Rate{19200, B19200},   Rate{38400, B38400},
    Rate{57600, B57600}, Rate{115200, B115200}, Rate{230400, B230400},
};

// The parts are views into `text`, which must outlive them. Empty parts are kept, so "9600,,N,1"
// still gives four and the empty one fails in ToInt.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// True only if the whole of `s` is one number: "8x" fails, though `out` is 8 by then. A minus sign
// is accepted, so callers must check the range.
bool ToInt(std::string_view s, int* out) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// Raw at the given settings: no echo, no mapping, no flow control, no
// signals; a break reads as NUL (IGNBRK, BRKINT and PARMRK off).
void MakeRaw(termios& t, const SerialLineSettings& line, bool set_line) {
  ::cfmakeraw(&t);
  // cfmakeraw() clears IXON but not IXOFF or IXANY, which would leave part of the software flow
  // control on. With INPCK off, input parity is not checked even if PARENB is set below.
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  // A pseudo-terminal has no physical line, so it keeps the 8 bits without parity that cfmakeraw()
  // set.
  if (!set_line) return;
  // CLOCAL ignores the modem control lines, so a cable without carrier does not hang up the line;
  // CREAD turns the receiver on.
  t.c_cflag |= CLOCAL | CREAD;
  // Cleared before the new bits go in: CSIZE covers several bits, and OR alone would mix the old
  // size with the new.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  // 8 data bits give index 3, CS8. A value outside 5 to 8 would read outside the table.
  t.c_cflag |= kSizes[line.data_bits - 5];
  if (line.parity != 'N') t.c_cflag |= PARENB;
  if (line.parity == 'O') t.c_cflag |= PARODD;
  if (line.stop_bits == 2) t.c_cflag |= CSTOPB;
  // A rate missing from the table would leave the former speed in place without an error, so
  // ParseSerialLine checks against the same table.
  for (const Rate& r : kRates) {
    if (r.baud == line.baud) {
      ::cfsetispeed(&t, r.speed);
      ::cfsetospeed(&t, r.speed);
    }
  }
}

Status OpenDevice(const std::string& path, const SerialLineSettings& line, int* out) {
  // O_NONBLOCK also keeps open() from waiting for a carrier, and O_NOCTTY keeps the device from
  // becoming the daemon's controlling terminal.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Status::FromErrno("cannot open serial device " + path, errno);
  termios t{};
  if (!::isatty(fd) || ::tcgetattr(fd, &t) != 0) {
    ::close(fd);
    return Status::InvalidArgument(path + " is not a serial device (a terminal)");
  }
  // No second program on the same line: two would share the bytes.
  ::ioctl(fd, TIOCEXCL);
  MakeRaw(t, line, true);
  if (::tcsetattr(fd, TCSANOW, &t) != 0) {
    int e = errno;
    ::close(fd);
    return Status::FromErrno("cannot set " + path + " to " + DescribeSerialLine(line), e);
  }
  ::tcflush(fd, TCIOFLUSH);
  *out = fd;
  return Status::Ok();
}

// Points `link` at `target`, replacing an older symlink there (a run that
// ended without removing it) but nothing else.
Status MakeSymlink(const std::string& target, const std::string& link) {
  struct stat st {};
  // lstat() looks at the link itself. stat() would follow it and judge the target instead.
  if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    return Status::Error(
        StatusCode::kAlreadyInUse,
        "cannot make the symlink " + link + ": something other than a symlink is there");
  }
  // Made under a second name and renamed over `link`, so there is no moment without a link. A
  // leftover temporary must go first, as symlink() fails on an existing name.
  const std::string temporary = link + ".zazod-new";
  ::unlink(temporary.c_str());
  if (::symlink(target.c_str(), temporary.c_str()) != 0) {
    return Status::FromErrno("cannot make the symlink " + link, errno);
  }
  if (::rename(temporary.c_str(), link.c_str()) != 0) {
    int e = errno;
    ::unlink(temporary.c_str());
    return Status::FromErrno("cannot make the symlink " + link, e);
  }
  return Status::Ok();
}

}  // namespace

// `out` is written only after the last check, so a refused text leaves it as it was.
Status ParseSerialLine(std::string_view text, SerialLineSettings* out) {
  const Status bad =
      Status::InvalidArgument("--serial-line '" + std::string(text) +
                              "': expected BAUD,DATA,PARITY,STOP such as 9600,8,N,1");
  std::vector<std::string_view> parts = Split(text, ',');
  if (parts.size() != 4) return bad;
  SerialLineSettings s;
  if (!ToInt(parts[0], &s.baud) || !ToInt(parts[1], &s.data_bits) || parts[2].size() != 1 ||
      !ToInt(parts[3], &s.stop_bits)) {
    return bad;
  }
  bool known_rate = false;
  for (const Rate& r : kRates) known_rate = known_rate || r.baud == s.baud;
  if (!known_rate) {
    return Status::InvalidArgument("--serial-line: " + std::string(parts[0]) +
                                   " is not a standard rate (300 to 230400)");
  }
  if (s.data_bits < 5 || s.data_bits > 8)
    return Status::InvalidArgument("--serial-line: data bits are 5 to 8");
  // Upper-cases by subtracting 32: 'n' (110) becomes 'N' (78). Characters past 'z' shift too but
  // cannot land on N, E or O.
  s.parity = static_cast<char>(parts[2][0] >= 'a' ? parts[2][0] - 32 : parts[2][0]);
  if (s.parity != 'N' && s.parity != 'E' && s.parity != 'O') {
    return Status::InvalidArgument("--serial-line: parity is N, E or O");
  }
  if (s.stop_bits != 1 && s.stop_bits != 2)
    return Status::InvalidArgument("--serial-line: stop bits are 1 or 2");
  *out = s;
  return Status::Ok();
}

std::string DescribeSerialLine(const SerialLineSettings& s) {
  return std::to_string(s.baud) + "," + std::to_string(s.data_bits) + "," + s.parity + "," +
         std::to_string(s.stop_bits);
}

// Text that is neither "pty" nor starts with "pty:" counts as a device path, so "ptyX" is one.
// Whether the device exists shows only in SerialPort::Open.
Status ParseSerialWhere(std::string_view text, SerialWhere* out) {
  SerialWhere w;
  if (text == "pty") {
    w.pty = true;
  } else if (text.substr(0, 4) == "pty:") {
    w.pty = true;
    w.path = std::string(text.substr(4));
    if (w.path.empty())
      return Status::InvalidArgument("'pty:' needs the path of the symlink to make");
  } else if (text.empty()) {
    return Status::InvalidArgument("expected pty, pty:PATH or a serial device's path");
  } else {
    w.path = std::string(text);
  }
  *out = std::move(w);
  return Status::Ok();
}

Status SerialPort::Open(const SerialWhere& where, const SerialLineSettings& line,
                        std::unique_ptr<SerialPort>* out) {
  if (!where.pty) {
    int fd = -1;
    if (Status s = OpenDevice(where.path, line, &fd); !s.ok()) return s;
    out->reset(new SerialPort(fd, -1, where.path, ""));
    return Status::Ok();
  }
  PseudoTerminal pty;
  if (Status s = OpenPseudoTerminal(O_NONBLOCK, &pty); !s.ok()) return s;
  const int master = pty.master;
  const int keeper = pty.slave;
  const std::string& name = pty.name;
  // Until a tracker sets its own modes, the terminal is raw: no echo of its
  // requests back to it, no CR/LF mapping of either side's bytes.
  termios t{};
  // The modes belong to the terminal, not to this descriptor, so whoever opens the path later
  // finds them.
  if (::tcgetattr(keeper, &t) == 0) {
    MakeRaw(t, line, false);
    ::tcsetattr(keeper, TCSANOW, &t);
  }
  if (!where.path.empty()) {
    if (Status s = MakeSymlink(name, where.path); !s.ok()) {
      ::close(keeper);
      ::close(master);
      return s;
    }
  }
  out->reset(new SerialPort(master, keeper, name, where.path));
  return Status::Ok();
}

SerialPort::~SerialPort() {
  if (!symlink_.empty()) {
    char target[256];
    ssize_t n = ::readlink(symlink_.c_str(), target, sizeof target - 1);
    // Another run may have pointed the link at its own terminal since, and that link must stay.
    // readlink() adds no NUL, so the length comes from `n`.
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == name_) {
      ::unlink(symlink_.c_str());
    }
  }
  if (keeper_fd_ >= 0) ::close(keeper_fd_);
  ::close(fd_);
}

std::size_t SerialPort::UnreadReplyBytes() const {
  int n = 0;
  // Replies written to the master wait as input on the slave side, so they are counted through the
  // keeper. A failed ioctl counts as 0.
  if (keeper_fd_ < 0 || ::ioctl(keeper_fd_, FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<std::size_t>(n);
}

void SerialPort::DropUnreadReplies() {
  // TCIFLUSH for the same reason: the replies are the keeper's input. Output written by the
  // tracker is not touched.
  if (keeper_fd_ >= 0) ::tcflush(keeper_fd_, TCIFLUSH);
}

}  // namespace zazo::zazod
