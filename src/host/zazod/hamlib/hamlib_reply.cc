#include "host/zazod/hamlib/hamlib_reply.h"

namespace zazo::zazod {
namespace {

template <typename Values>
std::string Format(char prefix, std::string_view long_name,
                   const std::vector<std::string_view>& args, int code, const Values& values) {
  std::string out;
  if (prefix == 0) {
    if (code != kRigOk || std::empty(values)) return Rprt(code);
    for (const ReplyValue& v : values) {
      out.append(v.text);
      out.push_back('\n');
    }
    return out;
  }
  const char sep = prefix == '+' ? '\n' : prefix;
  out.append(long_name);
  out.push_back(':');
  for (std::string_view a : args) {
    out.push_back(' ');
    out.append(a);
  }
  out.push_back(sep);
  if (code == kRigOk) {
    for (const ReplyValue& v : values) {
      out.append(v.label);
      out.append(": ");
      out.append(v.text);
      out.push_back(sep);
    }
  }
  out.append(Rprt(code));
  return out;
}

}  // namespace

std::string Rprt(int code) { return "RPRT " + std::to_string(code) + "\n"; }

std::string FormatReply(char prefix, std::string_view long_name,
                        const std::vector<std::string_view>& args, int code,
                        std::initializer_list<ReplyValue> values) {
  return Format(prefix, long_name, args, code, values);
}

std::string FormatReply(char prefix, std::string_view long_name,
                        const std::vector<std::string_view>& args, int code,
                        const std::vector<ReplyValue>& values) {
  return Format(prefix, long_name, args, code, values);
}

}  // namespace zazo::zazod
