#ifndef ZAZO_HOST_ZAZOD_SERIAL_SERIAL_COMMAND_SET_H_
#define ZAZO_HOST_ZAZOD_SERIAL_SERIAL_COMMAND_SET_H_

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/zazod/driver/rotor_service.h"
#include "host/zazod/serial/serial_rotor_command.h"
#include "platform/status.h"

namespace zazo::zazod {

// What a command set may ask of the serial line it serves: the rotor, under
// the tracking and owner rules of the line's session.
class SerialRotorLine {
 public:
  // Runs one command: Ok, or why it was refused (a target outside the
  // rotor's ranges, a move while nothing can move the rotor or while
  // another client owns it).
  virtual Status Execute(const SerialRotorCommand& command) = 0;
  // The position the line's last kReadPosition read (zeros before one).
  virtual const RotorService::Position& last_read() const = 0;

 protected:
  virtual ~SerialRotorLine() = default;
};

// What one line gets back.
struct SerialReply {
  std::string bytes;    // what to send back, in one write; empty: nothing
  std::string problem;  // why the line was refused or partly ignored; empty: it was not
};

// One serial rotor command set (GS-232, Easycomm II, ...): how a line of it
// reads, what it runs and what it answers. One instance per line, on the
// line's thread.
class SerialCommandSet {
 public:
  virtual ~SerialCommandSet() = default;
  // `text` is one request without its CR or LF; its commands run on `line`.
  virtual SerialReply HandleLine(std::string_view text, SerialRotorLine& line) = 0;
  // The answer to a line over the server's limit (skipped unread).
  virtual SerialReply RefuseOverlongLine() const = 0;
};

// What a set is made with.
struct SerialCommandSetConfig {
  std::size_t model = 0;  // an index into the row's models; 0 when it has none
  std::string version;    // what a version read answers ("zazod 1.2.0")
};

// A row of the command sets' table (serial_command_sets.h): everything the
// daemon needs to offer a set, so that a new set is its own file and a row.
struct SerialCommandSetKind {
  std::string_view name;     // in log lines: "GS-232"
  std::string_view option;   // served with --OPTION WHERE: "gs232"
  std::string_view summary;  // in --help: "serve SUMMARY on WHERE"
  // Variants that answer differently, chosen with --OPTION-model (in any
  // case); empty: the set has none.
  std::span<const std::string_view> models;
  std::string_view model_help;  // the --OPTION-model help
  std::size_t default_model = 0;
  std::unique_ptr<SerialCommandSet> (*make)(const SerialCommandSetConfig& config);
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_SERIAL_SERIAL_COMMAND_SET_H_
