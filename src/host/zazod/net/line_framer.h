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
//
// The buffer is reserved up front for the limit and `read_size` more, and
// a line is handed out as a view into it: nothing is allocated per line.
// The view stays valid until the next call of Next or Feed.
class LineFramer {
 public:
  struct Item {
    enum class Kind { kLine, kTooLong };
    Kind kind;
    std::string_view line;  // kLine only, without '\n'
  };

  explicit LineFramer(std::size_t max_line, std::size_t read_size = 4096) : max_line_(max_line) {
    buffer_.reserve(max_line + read_size + 1);
  }

  void Feed(std::string_view bytes) {
    Drop();
    buffer_.append(bytes);
  }
  // The next complete line or overlong event, or nothing until more input.
  std::optional<Item> Next();
  std::size_t pending() const { return discarding_ ? 0 : buffer_.size() - handed_out_; }

 private:
  // Forgets the line last handed out.
  void Drop() {
    buffer_.erase(0, handed_out_);
    handed_out_ = 0;
  }

  std::size_t max_line_;
  std::string buffer_;
  std::size_t handed_out_ = 0;  // bytes at the front that belong to the last line given
  bool discarding_ = false;     // inside an overlong line, up to its '\n'
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_NET_LINE_FRAMER_H_
