#ifndef ZAZO_HOST_ZAZOD_NET_LINE_HANDLER_H_
#define ZAZO_HOST_ZAZOD_NET_LINE_HANDLER_H_

#include <string>
#include <string_view>

namespace zazo::zazod {

// The answer to one request line.
struct LineReply {
  std::string bytes;   // everything to send, in one write; empty: send nothing
  bool close = false;  // close the connection after sending
  int code = 0;        // the hamlib code the reply carries (0 also for gets)
};

// One connection's protocol: turns each request line into its reply.
// Host loop only; destroyed when the connection closes.
class LineHandler {
 public:
  virtual ~LineHandler() = default;
  // `line` is one request without its '\n', at most the server's line limit.
  virtual LineReply HandleLine(std::string_view line) = 0;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_NET_LINE_HANDLER_H_
