#include "host/zazod/net/line_framer.h"

namespace zazo::zazod {

std::optional<LineFramer::Item> LineFramer::Next() {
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
      if (buffer_.size() > max_line_) {
        buffer_.clear();
        discarding_ = true;
        return Item{Item::Kind::kTooLong, {}};
      }
      return std::nullopt;
    }
    if (newline > max_line_) {
      buffer_.erase(0, newline + 1);
      return Item{Item::Kind::kTooLong, {}};
    }
    Item item{Item::Kind::kLine, buffer_.substr(0, newline)};
    buffer_.erase(0, newline + 1);
    return item;
  }
}

}  // namespace zazo::zazod
