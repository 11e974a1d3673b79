#ifndef ZAZO_HOST_ZAZO_LINE_CLIENT_H_
#define ZAZO_HOST_ZAZO_LINE_CLIENT_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/status.h"

namespace zazo::cli {

// A blocking client of one hamlib line protocol (rotctld or rigctld), with
// a deadline on every step. Each failure is a Status whose message is one
// line meant for the user: kUnavailable for a server that refused, closed or
// did not answer in time, kInvalidArgument for an answer that refuses the
// request or is not one.
class LineClient {
 public:
  LineClient() = default;
  ~LineClient();
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  // Why not, on failure ("connection refused (is zazod running?)", "timed
  // out", ...).
  Status Connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout);

  // Sends `request` plus '\n' and reads `lines` reply lines. A reply whose
  // first line is "RPRT <n>" ends there: for a set (lines == 1) n == 0 is
  // success; anything else is reported as the hamlib error it names.
  // Fills `reply` with the lines.
  Status Request(const std::string& request, int lines, std::vector<std::string>* reply);

  // Sends `request` and reads reply lines up to and including one equal to
  // `last` (at most `max_lines`), as for \dump_state's key=value block.
  Status RequestUntil(const std::string& request, const std::string& last, int max_lines,
                      std::vector<std::string>* reply);

  // Sends `request` and expects "RPRT 0".
  Status Set(const std::string& request);

  // The code of the last "RPRT n" error answered, 0 when the last request
  // succeeded or failed otherwise (no connection, no answer).
  int last_code() const { return last_code_; }

  void Close();

  // "host:port", for messages.
  const std::string& peer() const { return peer_; }

 private:
  Status ReadLine(std::string* line);
  Status Send(const std::string& request);
  // The server's "RPRT n" refusal of `request`, in words.
  Status Refused(const std::string& request, const std::string& line) const;

  int fd_ = -1;
  std::string peer_;
  std::string buffer_;
  std::chrono::milliseconds timeout_{3000};
  int last_code_ = 0;
};

// hamlib's text for an RPRT code.
std::string HamlibErrorText(int code);

}  // namespace zazo::cli

#endif  // ZAZO_HOST_ZAZO_LINE_CLIENT_H_
