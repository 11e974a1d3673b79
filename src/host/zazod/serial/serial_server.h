#ifndef ZAZO_HOST_ZAZOD_SERIAL_SERVER_H_
#define ZAZO_HOST_ZAZOD_SERIAL_SERVER_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "host/common/logger.h"
#include "host/zazod/net/boost_asio.h"
#include "host/zazod/net/serial_port.h"
#include "host/zazod/serial/serial_rotor_session.h"
#include "platform/status.h"

namespace zazo::zazod {

struct SerialServerOptions {
  std::string name;  // the command set's, for log lines: "GS-232"
  SerialWhere where;
  SerialLineSettings line;
  std::size_t max_line = 256;  // longer lines are refused and skipped
  // A device that fails (unplugged, hung up) is closed and opened again
  // this often until it opens.
  std::chrono::milliseconds reopen_interval{std::chrono::seconds(2)};
  // On a pseudo-terminal, replies no one has read for this long are
  // dropped: a tracker that opens it later must not read them first.
  std::chrono::milliseconds unread_reply_limit{std::chrono::seconds(2)};
  // Called after each line the session handled and each idle end, so what
  // the session changed reaches the readers' snapshot; may be empty.
  std::function<void()> after_change;
};

// A serial rotor protocol on one serial line or pseudo-terminal, on the
// driver thread.
//
// Bytes are cut into lines at CR or LF (so CR, LF and CR LF all end a
// command, and the blank lines between are ignored), each line at most
// max_line bytes; each line is handled in full by the session and its
// reply, if any, goes out in one write before the next line is looked at.
// Binary bytes, NUL and breaks (a break reads as NUL) are the session's to
// refuse; nothing a peer sends reaches past its own session. Refusals and
// failures are logged, each with the request made printable.
//
// The line is one session for as long as it is open: a device that fails
// ends its session (as a disconnect does) and a new one starts when it
// opens again. Driver thread only.
class SerialServer {
 public:
  // Makes the session of a line just opened; `port_name` as port_name().
  using SessionFactory =
      std::function<std::unique_ptr<SerialRotorSession>(const std::string& port_name)>;

  SerialServer(boost::asio::io_context& io, SerialServerOptions options, SessionFactory factory,
               Logger& log);
  ~SerialServer();
  SerialServer(const SerialServer&) = delete;
  SerialServer& operator=(const SerialServer&) = delete;

  // Opens the line and starts serving; logs where ("GS-232 on
  // pseudo-terminal /dev/pts/7").
  Status Start();
  // Ends the session and closes the line (a pty's symlink goes).
  void Stop();

  // "/dev/pts/7" or the device's path; empty before Start.
  const std::string& port_name() const { return port_name_; }

 private:
  class Line;
  Status Open();
  // The line failed: a device is opened again after reopen_interval.
  void LineFailed();
  void ScheduleReopen();

  boost::asio::io_context& io_;
  SerialServerOptions options_;
  SessionFactory factory_;
  Logger& log_;
  std::shared_ptr<Line> line_;
  boost::asio::steady_timer reopen_timer_;
  std::string port_name_;
  bool line_is_pty_ = false;
  bool running_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // gone with the server
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_SERIAL_SERVER_H_
