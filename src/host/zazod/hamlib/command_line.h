#ifndef ZAZO_HOST_ZAZOD_HAMLIB_COMMAND_LINE_H_
#define ZAZO_HOST_ZAZOD_HAMLIB_COMMAND_LINE_H_

#include <array>
#include <cstddef>
#include <string_view>

namespace zazo::zazod {

// A request's arguments, held without allocating. A line may carry more
// tokens than any command takes; past kCapacity they are not kept and
// overflowed() says so (no command takes that many, so such a line is
// refused all the same).
class ArgList {
 public:
  static constexpr std::size_t kCapacity = 16;

  void push_back(std::string_view arg) {
    if (size_ < kCapacity) {
      args_[size_++] = arg;
    } else {
      overflowed_ = true;
    }
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool overflowed() const { return overflowed_; }
  std::string_view operator[](std::size_t i) const { return args_[i]; }
  const std::string_view* begin() const { return args_.data(); }
  const std::string_view* end() const { return args_.data() + size_; }

 private:
  std::array<std::string_view, kCapacity> args_{};
  std::size_t size_ = 0;
  bool overflowed_ = false;
};

// One request line of the rotctld/rigctld protocols, split into its parts.
// Views point into the line passed to SplitCommandLine, which must outlive
// the result.
struct CommandLine {
  enum class Kind {
    kNone,     // empty, blank or comment line: it gets no reply
    kCommand,  // a command to look up
    kInvalid,  // NUL or other control bytes: rejected without a lookup
  };
  Kind kind = Kind::kNone;
  // 0 for the default protocol; otherwise the extended-protocol character
  // ('+' ends records with '\n', any other ends them with itself).
  char prefix = 0;
  bool long_form = false;  // "\name" rather than one character
  std::string_view name;   // the character, or the long name without '\'
  ArgList args;
};

// Splits `line` (without its '\n') by blanks, tabs and carriage returns.
// A first character of punctuation other than '\', '?', '_' and '#' is the
// extended-protocol prefix (alone on the line, it is the command). A short
// command is one byte (any byte but blank, so rigctld's 0x8b works); the
// rest of its token, if any, becomes the first argument, as the hamlib
// daemons read "AOS" as "A OS". A token starting with '#' comments out the
// rest of the line. Allocates nothing.
CommandLine SplitCommandLine(std::string_view line);

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_HAMLIB_COMMAND_LINE_H_
