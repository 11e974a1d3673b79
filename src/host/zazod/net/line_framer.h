#ifndef ZAZO_HOST_ZAZOD_NET_LINE_FRAMER_H_
#define ZAZO_HOST_ZAZOD_NET_LINE_FRAMER_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zazo::zazod {

// Cuts a byte stream into '\n'-terminated lines of bounded length.
//
// A line longer than the limit is reported once as kTooLong and then
// skipped up to its '\n', so no amount of input grows the buffer beyond
// the limit plus one read. Bytes after the last '\n' stay pending; when the
// peer goes, pending() tells how much of a half line is dropped.
class LineFramer {
 public:
  struct Item {
    enum class Kind { kLine, kTooLong };
    Kind kind;
    std::string line;  // kLine only, without '\n'
  };

  explicit LineFramer(std::size_t max_line) : max_line_(max_line) {}

  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next complete line or overlong event, or nothing until more input.
  std::optional<Item> Next();
  std::size_t pending() const { return discarding_ ? 0 : buffer_.size(); }

 private:
  std::size_t max_line_;
  std::string buffer_;
  bool discarding_ = false;  // inside an overlong line, up to its '\n'
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_NET_LINE_FRAMER_H_
