#ifndef ZAZO_HOST_ZAZOD_NET_LINE_HANDLER_H_
#define ZAZO_HOST_ZAZOD_NET_LINE_HANDLER_H_

#include <string>
#include <string_view>

namespace zazo::zazod {

// The answer to one request line.
struct LineReply {
  std::string bytes;   // everything to send, in one write; empty: send nothing
  bool close = false;  // close the connection after sending
  int code = 0;        // the protocol's result code: 0 done (gets too), negative refused
};

// Told once a queued request's reply is ready. Any thread.
class ReplyDone {
 public:
  virtual void Done() = 0;

 protected:
  ~ReplyDone() = default;
};

// One connection's protocol: turns each request line into its reply.
//
// Handle runs on the connection's network thread (one call at a time) and
// must not wait for the driver. It either answers at once (a parse error,
// or a read answered from the driver's snapshot) and returns kAnswered, or
// hands the request to the driver thread and returns kQueued; the reply is
// then filled by the driver thread, which calls done.Done(). The server
// sends nothing and handles no further line of the connection until then,
// so replies keep their requests' order; `line` stays valid until then.
//
// Overtaking: while a request is at the driver, the server reads on and
// keeps the lines behind it. Where the next line would only set again what
// the line before it sets (a Doppler tracker's frequencies, pipelined
// faster than a slow radio takes them), Overtakes lets the later take the
// earlier's place: the earlier never reaches the driver, and is answered
// just before the later, by AppendOvertakenReply with the later's code. A
// client that pipelines faster than the driver serves it thus waits for at
// most one request behind the one running, and nothing piles up.
//
// `reply` comes cleared with its buffer's capacity kept: a handler that
// appends to it allocates nothing on the steady path. The handler is
// destroyed on a network thread when the connection closes, never while a
// request of it is queued.
class LineHandler {
 public:
  enum class Disposition { kAnswered, kQueued };

  virtual ~LineHandler() = default;
  // The command of the line Handle last took, for the request counts: a
  // name from the protocol's command table (it lives for the program), or
  // empty when the line had none. Read once the reply is complete.
  virtual std::string_view LastCommand() const { return {}; }
  // `line` is one request without its '\n', at most the server's line limit.
  virtual Disposition Handle(std::string_view line, LineReply& reply, ReplyDone& done) = 0;
  // Why the last request was refused, when its reply is an error and the
  // handler can say; empty otherwise. Read once the reply is ready.
  virtual std::string_view refusal_reason() const { return {}; }

  // Whether `later`, the line right after `earlier` on the connection (both
  // not yet handled), makes `earlier` needless: it sets the same thing
  // anew, whatever `earlier` set. Default: never. On the network thread.
  virtual bool Overtakes(std::string_view /*earlier*/, std::string_view /*later*/) { return false; }
  // Appends to `out` the reply to `line`, which a later line overtook and
  // whose request was answered `code`.
  virtual void AppendOvertakenReply(std::string_view /*line*/, int /*code*/, std::string& /*out*/) {
  }
  // The protocol's answer to a line longer than the server's limit, which the
  // server skips to its newline without handing it to Handle.
  virtual void AppendOverlongReply(std::string& out) const = 0;
  // How the log names a refused reply (`code` < 0) in the protocol's words,
  // or empty when the reply is no refusal, or one too routine to log.
  virtual std::string RefusalForLog(int code) const = 0;

  // The reply to one line, for a handler whose driver lane runs on the
  // calling thread (tests and fuzz targets): Handle's queued work has then
  // finished when it returns.
  LineReply HandleLine(std::string_view line) {
    struct Flag final : ReplyDone {
      void Done() override { done = true; }
      bool done = false;
    } flag;
    LineReply reply;
    if (Handle(line, reply, flag) == Disposition::kQueued && !flag.done) {
      reply = {"", true, -1};  // a lane that queued: not usable here
    }
    return reply;
  }
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_NET_LINE_HANDLER_H_
