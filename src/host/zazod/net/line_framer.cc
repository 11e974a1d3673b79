/*
 * Each call erases the line handed out before, then looks for the next '\n'; discarding_ carries
 * the skipping of an overlong line over to later calls.
 */
#include "host/zazod/net/line_framer.h"

namespace zazo::zazod {

std::optional<LineFramer::Item> LineFramer::Next() {
  Drop();
  for (;;) {
    std::size_t newline = buffer_.find('\n');
    if (discarding_) {
      if (newline == std::string::npos) {
        buffer_.clear();
        return std::nullopt;
      }
      buffer_.erase(0, newline + 1);
      discarding_ = false;
      continue;
    }
    if (newline == std::string::npos) {
      // Exactly max_line_ bytes may still be a valid line whose '\n' comes next: with a limit of
      // 4, "abcd" waits and "abcde" is refused.
      if (buffer_.size() > max_line_) {
        buffer_.clear();
        discarding_ = true;
        return Item{Item::Kind::kTooLong, {}};
      }
      return std::nullopt;
    }
    // The '\n' is already here, so the whole line goes at once and discarding_ stays false;
    // setting it would swallow the next line.
    if (newline > max_line_) {
      buffer_.erase(0, newline + 1);
      return Item{Item::Kind::kTooLong, {}};
    }
    // Erasing now would invalidate the returned view, so only the count is kept for Drop: "abc\n"
    // gives 4.
    handed_out_ = newline + 1;
    return Item{Item::Kind::kLine, std::string_view(buffer_).substr(0, newline)};
  }
}

}  // namespace zazo::zazod
