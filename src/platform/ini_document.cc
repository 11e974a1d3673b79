/*
 * Reads and edits INI text while keeping the bytes it does not change. SplitLine cuts text into
 * content and terminator, and Classify records where a line's name and value lie as offsets into
 * that content. Parse stores the classified lines in lines_, which Find searches, Set edits in
 * place and Serialize joins again; FindIn answers the same lookup straight from raw text without
 * storing anything. Names match without regard to ASCII case, and the first matching section and
 * the first matching key in it win.
 */
#include "platform/ini_document.h"

#include <algorithm>
#include <utility>

namespace zazo {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Folds only A to Z, independent of locale; bytes of 0x80 and above pass through unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Bounds of `text` within [pos, end) without surrounding blanks.
void Trim(std::string_view text, std::size_t& pos, std::size_t& end) {
  while (pos < end && IsBlank(text[pos])) ++pos;
  while (end > pos && IsBlank(text[end - 1])) --end;
}

// A UTF-8 byte order mark, which some editors put in front of the first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

bool IniDocument::NamesEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

// Orders names by folded bytes, a shorter name before a longer one it begins: "Ab" against "abc"
// gives -1. The unsigned casts put bytes of 0x80 and above after ASCII even where char is signed.
int IniDocument::CompareNames(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(Lower(a[i]));
    const unsigned char y = static_cast<unsigned char>(Lower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Offsets count from the start of `t`, including a skipped byte order mark. Blank lines, comments,
// lines without '=' and lines with an empty name keep the default Shape. For "k = a b " the name
// is at 0 with length 1 and the value at 4 with length 3.
IniDocument::Shape IniDocument::Classify(std::string_view t) {
  Shape shape;
  std::size_t pos = t.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  while (pos < t.size() && IsBlank(t[pos])) ++pos;
  if (pos == t.size()) return shape;
  if (t[pos] == '[') {
    std::size_t name_pos = pos + 1;
    std::size_t name_end = t.find(']', name_pos);
    // An unclosed header takes the rest of the line as its name; text after a ']' is ignored.
    if (name_end == std::string_view::npos) name_end = t.size();
    Trim(t, name_pos, name_end);
    shape.kind = Kind::kSection;
    shape.name_pos = name_pos;
    shape.name_len = name_end - name_pos;
    return shape;
  }
  if (t[pos] == ';' || t[pos] == '#') return shape;
  const std::size_t equals = t.find('=', pos);
  if (equals == std::string_view::npos) return shape;
  std::size_t name_pos = pos;
  std::size_t name_end = equals;
  Trim(t, name_pos, name_end);
  if (name_pos == name_end) return shape;
  std::size_t value_pos = equals + 1;
  // A value stops at an embedded NUL. When there is none, find returns npos and min picks the
  // line's end.
  std::size_t value_end = std::min(t.size(), t.find('\0', value_pos));
  Trim(t, value_pos, value_end);
  shape.kind = Kind::kKey;
  shape.name_pos = name_pos;
  shape.name_len = name_end - name_pos;
  shape.value_pos = value_pos;
  shape.value_len = value_end - value_pos;
  return shape;
}

IniDocument::Line IniDocument::ClassifyLine(std::string text, std::string terminator) {
  Line line;
  line.text = std::move(text);
  line.terminator = std::move(terminator);
  static_cast<Shape&>(line) = Classify(line.text);
  return line;
}

// Returns the start of the next line, which is always beyond `pos` while text remains, so the
// callers' loops end. For "a\r\nb" from 0 the content is "a", the terminator "\r\n" and the result
// 3. A '\r' not directly before '\n' stays in the content.
std::size_t IniDocument::SplitLine(std::string_view text, std::size_t pos,
                                   std::string_view* content, std::string_view* terminator) {
  const std::size_t newline = text.find('\n', pos);
  if (newline == std::string_view::npos) {
    *content = text.substr(pos);
    *terminator = {};
    return text.size();
  }
  // The check against `pos` keeps an empty line from looking at the byte before its own start.
  const bool crlf = newline > pos && text[newline - 1] == '\r';
  const std::size_t content_end = crlf ? newline - 1 : newline;
  *content = text.substr(pos, content_end - pos);
  *terminator = text.substr(content_end, newline + 1 - content_end);
  return newline + 1;
}

void IniDocument::Parse(std::string_view text) {
  lines_.clear();
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::string_view content, terminator;
    pos = SplitLine(text, pos, &content, &terminator);
    lines_.push_back(ClassifyLine(std::string(content), std::string(terminator)));
  }
}

// The returned view points into `text` and lives only as long as that buffer. Keys ahead of the
// first header are never matched.
std::optional<std::string_view> IniDocument::FindIn(std::string_view text, std::string_view section,
                                                    std::string_view key) {
  bool in_section = false;
  bool seen_section = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::string_view line, terminator;
    pos = SplitLine(text, pos, &line, &terminator);
    const Shape shape = Classify(line);
    if (shape.kind == Kind::kSection) {
      // Only the first occurrence of the section counts.
      if (seen_section) return std::nullopt;
      in_section = NamesEqual(line.substr(shape.name_pos, shape.name_len), section);
      seen_section = in_section;
    } else if (shape.kind == Kind::kKey && in_section &&
               NamesEqual(line.substr(shape.name_pos, shape.name_len), key)) {
      return line.substr(shape.value_pos, shape.value_len);
    }
  }
  return std::nullopt;
}

std::string IniDocument::Serialize() const {
  std::size_t size = 0;
  for (const Line& line : lines_) size += line.text.size() + line.terminator.size();
  std::string out;
  out.reserve(size);
  for (const Line& line : lines_) {
    out += line.text;
    out += line.terminator;
  }
  return out;
}

std::size_t IniDocument::FindSection(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Kind::kSection && NamesEqual(lines_[i].Name(), section)) return i;
  }
  return std::string::npos;
}

std::optional<std::string_view> IniDocument::Find(std::string_view section,
                                                  std::string_view key) const {
  const std::size_t start = FindSection(section);
  if (start == std::string::npos) return std::nullopt;
  for (std::size_t i = start + 1; i < lines_.size() && lines_[i].kind != Kind::kSection; ++i) {
    if (lines_[i].kind == Kind::kKey && NamesEqual(lines_[i].Name(), key)) {
      return lines_[i].Value();
    }
  }
  return std::nullopt;
}

std::string IniDocument::NewLineTerminator() const {
  // New lines follow the file's own convention, so a DOS-edited file stays DOS.
  for (const Line& line : lines_) {
    if (!line.terminator.empty()) return line.terminator;
  }
  return "\n";
}

// Accepts only names that Classify would read back unchanged from the line Set builds. A line
// break would split the line, a ']' would end the section name early, and an '=' would end the key
// early.
bool IniDocument::IsWritable(std::string_view section, std::string_view key,
                             std::string_view value) {
  auto has_break = [](std::string_view s) {
    // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
  };
  auto trimmed = [](std::string_view s) {
    return s.empty() || (!IsBlank(s.front()) && !IsBlank(s.back()));
  };
  if (has_break(section) || has_break(key) || has_break(value)) return false;
  if (section.find(']') != std::string_view::npos || !trimmed(section)) return false;
  if (key.empty() || !trimmed(key) || key.find('=') != std::string_view::npos) return false;
  if (key.front() == '[' || key.front() == ';' || key.front() == '#') return false;
  // Classify skips a leading byte order mark, so such a key would read back under a different
  // name.
  return !key.starts_with(kByteOrderMark);
}

// Returns false, with the document untouched, when the input cannot be written. Otherwise it
// replaces the first matching key, adds the key to an existing section, or appends a new section.
bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  if (!IsWritable(section, key, value)) return false;
  // Taken before any edit, and as a copy, because the pushes and inserts below can move the lines.
  const std::string terminator = NewLineTerminator();
  auto key_line = [&] {
    std::string text;
    text.reserve(key.size() + 1 + value.size());
    text.append(key).append("=").append(value);
    return ClassifyLine(std::move(text), terminator);
  };

  const std::size_t start = FindSection(section);
  if (start == std::string::npos) {
    if (!lines_.empty()) {
      // Without this, the next line would be glued onto an unterminated last line when serialized.
      if (lines_.back().terminator.empty()) lines_.back().terminator = terminator;
      // Separates the new section with one empty line unless the text already ends in one:
      // "[A]\nx=1" plus B, y, 2 becomes "[A]\nx=1\n\n[B]\ny=2\n".
      if (lines_.back().kind != Kind::kOther || !lines_.back().text.empty()) {
        lines_.push_back(ClassifyLine("", terminator));
      }
    }
    std::string header;
    header.append("[").append(section).append("]");
    lines_.push_back(ClassifyLine(std::move(header), terminator));
    lines_.push_back(key_line());
    return true;
  }

  // Ends up at the section's last key, or stays at the header if it has none, so blank lines and
  // comments that trail the section remain below the new key.
  std::size_t insert_after = start;
  for (std::size_t i = start + 1; i < lines_.size() && lines_[i].kind != Kind::kSection; ++i) {
    if (lines_[i].kind != Kind::kKey) continue;
    if (NamesEqual(lines_[i].Name(), key)) {
      // Keep the key's own spelling and spacing; replace only the value (and
      // whatever followed it on the line).
      Line& line = lines_[i];
      // Everything up to the old value survives: setting "Key = old" to "new" gives "Key = new".
      // Reclassifying then refreshes the stored offsets.
      std::string text = line.text.substr(0, line.value_pos);
      text.append(value);
      line = ClassifyLine(std::move(text), std::move(line.terminator));
      return true;
    }
    insert_after = i;
  }
  if (lines_[insert_after].terminator.empty()) lines_[insert_after].terminator = terminator;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert_after + 1), key_line());
  return true;
}

}  // namespace zazo
