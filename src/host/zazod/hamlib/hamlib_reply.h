#ifndef ZAZO_HOST_ZAZOD_HAMLIB_HAMLIB_REPLY_H_
#define ZAZO_HOST_ZAZOD_HAMLIB_HAMLIB_REPLY_H_

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace zazo::zazod {

// hamlib's error codes (rig_errcode_e), as sent in "RPRT -n".
enum HamlibCode : int {
  kRigOk = 0,
  kRigEinval = -1,    // invalid parameter: bad, missing or out-of-range argument
  kRigEnimpl = -4,    // feature not implemented: unknown command
  kRigEio = -6,       // I/O error
  kRigEproto = -8,    // protocol error: line too long
  kRigErjcted = -9,   // command rejected: no radio serves the band, the rotor cannot move
  kRigEnavail = -11,  // feature not available: known command this driver lacks
};

// The code a failed driver-side operation is answered with: a wrong
// argument is -1 (invalid parameter), anything else -9 (rejected); 0 for Ok.
int HamlibCodeFor(const Status& status);

// How the log names a refusal ("RPRT -1"), or empty for a code that is no
// refusal or is not worth a line: "not available" is what Gpredict's PTT
// read gets every second.
std::string HamlibRefusalForLog(int code);

// One value of a get command: its label in the extended protocol and its
// text in both. Both views must outlive the call they are passed to.
struct ReplyValue {
  std::string_view label;
  std::string_view text;
};

// Appends the whole answer to one command to `out`.
//
// Default protocol (`prefix` 0): a failure is "RPRT <code>"; a success with
// no values is "RPRT 0"; a success with values is the values, one per line.
// Extended protocol: "<long_name>:" with " <args>" if any, one
// "<label>: <text>" record per value on success, then "RPRT <code>"; records
// end with '\n' for '+', with the prefix character otherwise, and the last
// line always with '\n'.
//
// Allocates nothing when `out` has the capacity (the servers reserve it per
// connection).
void AppendReply(std::string& out, char prefix, std::string_view long_name,
                 std::span<const std::string_view> args, int code,
                 std::span<const ReplyValue> values = {});
// "RPRT <code>\n", appended.
void AppendRprt(std::string& out, int code);

// The same, as a new string (tests and rare replies).
std::string FormatReply(char prefix, std::string_view long_name,
                        std::initializer_list<std::string_view> args, int code,
                        std::initializer_list<ReplyValue> values = {});
std::string Rprt(int code);

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_HAMLIB_HAMLIB_REPLY_H_
