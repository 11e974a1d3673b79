#ifndef ZAZO_PLATFORM_INI_DOCUMENT_H_
#define ZAZO_PLATFORM_INI_DOCUMENT_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zazo {

// An INI file held as its lines, so that a file edited by hand comes back out
// byte for byte: comments, blank lines, order, unknown keys, odd spacing and
// lines it cannot make sense of are all kept. Only the lines a Set() touches
// change.
//
// Reading rules:
// - a line whose first non-blank character is '[' opens a section; its name
//   is the text up to the next ']' (or the end of the line), trimmed;
// - a line whose first non-blank character is ';' or '#' is a comment;
// - a line with '=' inside a section is a key: the name is the text before
//   the first '=', the value the text after it, both trimmed of blanks and
//   tabs; the value is taken as it stands (no quotes are removed, no inline
//   comment is cut), up to the first NUL byte;
// - anything else (including keys before the first section and keys with an
//   empty name) is kept verbatim and otherwise ignored.
// Section and key names match regardless of ASCII case; when a name occurs
// twice, the first occurrence counts.
//
// Accepts any bytes; never fails. Not thread-safe; one owner at a time.
class IniDocument {
 public:
  IniDocument() = default;
  explicit IniDocument(std::string_view text) { Parse(text); }

  // Replaces the document with `text`.
  void Parse(std::string_view text);

  // The document's text: exactly the parsed bytes when nothing was set.
  std::string Serialize() const;

  // The value of `key` in `section`, or nothing when either is missing.
  // The view lives until the next Parse() or Set().
  std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

  // Find on `text` as it stands, without building a document: allocates
  // nothing, and answers exactly as IniDocument(text).Find would. The view
  // points into `text`.
  static std::optional<std::string_view> FindIn(std::string_view text, std::string_view section,
                                                std::string_view key);

  // Gives `key` in `section` the value `value`, adding the section at the
  // end and the key after the section's last key line when they are
  // missing. The names must be writable (see IsWritable); returns false and
  // changes nothing otherwise.
  bool Set(std::string_view section, std::string_view key, std::string_view value);

  // Whether a section name, key and value can be written and found again:
  // no line breaks or NULs anywhere; no ']' in the section; a key that is not
  // empty, has no '=', and does not start like a section or a comment; names
  // without surrounding blanks. A value's surrounding blanks are written but,
  // as in every INI reader, trimmed when it is read.
  static bool IsWritable(std::string_view section, std::string_view key, std::string_view value);

  static bool NamesEqual(std::string_view a, std::string_view b);
  // Orders names as NamesEqual matches them (ASCII case folded): <0, 0, >0.
  static int CompareNames(std::string_view a, std::string_view b);

  // Walks `text` as Find reads it: on_section(name) for each section line
  // and on_key(name, value) for each key line, in file order (keys before
  // the first section included; a reader ignores them). Allocates nothing.
  template <typename OnSection, typename OnKey>
  static void Walk(std::string_view text, OnSection&& on_section, OnKey&& on_key) {
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::string_view line, terminator;
      pos = SplitLine(text, pos, &line, &terminator);
      const Shape shape = Classify(line);
      if (shape.kind == Kind::kSection) {
        on_section(line.substr(shape.name_pos, shape.name_len));
      } else if (shape.kind == Kind::kKey) {
        on_key(line.substr(shape.name_pos, shape.name_len),
               line.substr(shape.value_pos, shape.value_len));
      }
    }
  }

 private:
  enum class Kind { kOther, kSection, kKey };
  // What a line is. For kSection: where its name lies; for kKey: where its
  // name and value lie; as offsets into the line's text.
  struct Shape {
    Kind kind = Kind::kOther;
    std::size_t name_pos = 0, name_len = 0;
    std::size_t value_pos = 0, value_len = 0;
  };
  struct Line : Shape {
    std::string text;        // the line without its terminator
    std::string terminator;  // "\n", "\r\n" or "" (last line without one)
    std::string_view Name() const { return std::string_view(text).substr(name_pos, name_len); }
    std::string_view Value() const { return std::string_view(text).substr(value_pos, value_len); }
  };

  static Shape Classify(std::string_view line);
  // The line starting at `pos`: its content and terminator; returns where
  // the next line starts.
  static std::size_t SplitLine(std::string_view text, std::size_t pos, std::string_view* content,
                               std::string_view* terminator);
  static Line ClassifyLine(std::string text, std::string terminator);
  // Index of the first line of the section's first occurrence, or npos.
  std::size_t FindSection(std::string_view section) const;
  std::string NewLineTerminator() const;

  std::vector<Line> lines_;
};

}  // namespace zazo

#endif  // ZAZO_PLATFORM_INI_DOCUMENT_H_
