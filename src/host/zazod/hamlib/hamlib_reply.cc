/*
 * Turns a result code and a list of labelled values into the bytes of one reply. AppendReply
 * chooses between the bare default form and the echoed extended form and leaves the status line to
 * AppendRprt; FormatReply and Rprt wrap these two for callers that want a new string. The
 * remaining functions map a driver Status to a code and a code to its log text.
 */
#include "host/zazod/hamlib/hamlib_reply.h"

#include <charconv>

namespace zazo::zazod {

void AppendRprt(std::string& out, int code) {
  // Sixteen bytes hold any 32-bit int with its sign (11 characters at most), so to_chars cannot
  // run out of room.
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, code).ptr;
  out.append("RPRT ");
  out.append(digits, static_cast<std::size_t>(end - digits));
  out.push_back('\n');
}

void AppendReply(std::string& out, char prefix, std::string_view long_name,
                 std::span<const std::string_view> args, int code,
                 std::span<const ReplyValue> values) {
  if (prefix == 0) {
    if (code != kRigOk || values.empty()) return AppendRprt(out, code);
    for (const ReplyValue& v : values) {
      out.append(v.text);
      out.push_back('\n');
    }
    return;
  }
  const char sep = prefix == '+' ? '\n' : prefix;
  out.append(long_name);
  out.push_back(':');
  for (std::string_view a : args) {
    out.push_back(' ');
    out.append(a);
  }
  // With prefix ';', a successful set_freq of 145800000 reads "set_freq: 145800000;RPRT 0\n".
  out.push_back(sep);
  if (code == kRigOk) {
    for (const ReplyValue& v : values) {
      out.append(v.label);
      out.append(": ");
      out.append(v.text);
      out.push_back(sep);
    }
  }
  AppendRprt(out, code);
}

std::string FormatReply(char prefix, std::string_view long_name,
                        std::initializer_list<std::string_view> args, int code,
                        std::initializer_list<ReplyValue> values) {
  std::string out;
  AppendReply(out, prefix, long_name, std::span(args.begin(), args.size()), code,
              std::span(values.begin(), values.size()));
  return out;
}

std::string Rprt(int code) {
  std::string out;
  AppendRprt(out, code);
  return out;
}

int HamlibCodeFor(const Status& status) {
  if (status.ok()) return kRigOk;
  return status.code() == StatusCode::kInvalidArgument ? kRigEinval : kRigErjcted;
}

std::string HamlibRefusalForLog(int code) {
  if (code >= 0 || code == kRigEnavail) return {};
  return "RPRT " + std::to_string(code);
}

}  // namespace zazo::zazod
