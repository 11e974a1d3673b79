#include "platform/ini_profile_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/status.h"
#include "platform/unique_fd.h"

namespace zazo {
namespace {

// Why a file of this type is not read.
std::string NotRegularText(mode_t mode) {
  const char* kind = S_ISDIR(mode)    ? "a directory"
                     : S_ISFIFO(mode) ? "a FIFO"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "something";
  return std::string("it is ") + kind + ", not a regular file";
}

std::string TooLargeText() {
  return "file of " + std::to_string(IniProfileStore::kFileSizeLimit) + " bytes or more";
}

// Reads a regular file whole: Ok, NotFound when nothing is there, or why
// the file cannot be used. Anything else in its place is refused without
// being opened, and what is swapped in between the check and the open is
// opened without blocking (a FIFO with no writer, a terminal without
// carrier) and refused by the second check, so this never blocks.
// `follow_link`: false refuses a symbolic link in the last component.
// Success and absence allocate nothing. `opened` (may be null) receives
// what fstat said of the file that was read.
Status ReadWholeFile(const std::string& path, std::string& out, bool follow_link = true,
                     struct stat* opened = nullptr) {
  struct stat st;
  if ((follow_link ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Status::NotFound("no such file");
    return Status::FromErrno(errno);
  }
  if (!S_ISREG(st.st_mode)) {
    return Status::InvalidArgument(S_ISLNK(st.st_mode) ? "it changed into a symbolic link"
                                                       : NotRegularText(st.st_mode));
  }
  UniqueFd fd(::open(
      path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW)));
  if (fd.get() < 0) {
    if (errno == ENOENT) return Status::NotFound("no such file");
    return Status::FromErrno(errno);
  }
  if (::fstat(fd.get(), &st) != 0) return Status::FromErrno(errno);
  if (!S_ISREG(st.st_mode)) return Status::InvalidArgument(NotRegularText(st.st_mode));
  if (st.st_size >= IniProfileStore::kFileSizeLimit) return Status::InvalidArgument(TooLargeText());
  if (opened != nullptr) *opened = st;
  out.clear();
  out.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::FromErrno(errno);
    }
    if (n == 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
    // The file may have grown since fstat.
    if (out.size() >= static_cast<std::size_t>(IniProfileStore::kFileSizeLimit)) {
      return Status::InvalidArgument(TooLargeText());
    }
  }
  return Status::Ok();
}

// Creates the directory and its missing parents.
Status MakeDirectories(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? Status::Ok() : Status::FromErrno(ENOTDIR);
  }
  const std::size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (Status s = MakeDirectories(dir.substr(0, slash)); !s.ok()) return s;
  }
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return Status::FromErrno(errno);
  return Status::Ok();
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links in the last component of `path` to the file they
// name (which need not exist yet).
Status ResolveLinks(const std::string& path, std::string* target) {
  *target = path;
  for (int hops = 0; hops < 40; ++hops) {
    char link[PATH_MAX];
    const ssize_t n = ::readlink(target->c_str(), link, sizeof link);
    if (n < 0) {
      // Not a link, or nothing there yet: this is the file.
      if (errno == EINVAL || errno == ENOENT) return Status::Ok();
      return Status::FromErrno(errno);
    }
    if (static_cast<std::size_t>(n) == sizeof link) return Status::FromErrno(ENAMETOOLONG);
    const std::string next(link, static_cast<std::size_t>(n));
    *target = next.front() == '/' ? next : DirectoryOf(*target) + "/" + next;
  }
  return Status::FromErrno(ELOOP);
}

std::int64_t Nanos(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Decimal reader: blanks, a sign, digits; the low 16 bits, signed.
int ParseProfileInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::uint16_t value = 0;  // wraps: only the low 16 bits are kept anyway
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
  }
  if (negative) value = static_cast<std::uint16_t>(0u - value);
  return static_cast<std::int16_t>(value);
}

// A held value as a read of the file would give it: without surrounding blanks.
std::string_view AsRead(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return value;
}

// The one line that says why a file is not used: the same for the read that
// finds it and the saves refused because of it, so it is logged once.
std::string RefusalLine(const std::string& path, const std::string& reason) {
  return "cannot read " + path + ": " + reason + "; running on the defaults, and saves are refused";
}

}  // namespace

IniProfileStore::IniProfileStore(std::string directory, Logger* log, std::int64_t quiet_nanos)
    : directory_(std::move(directory)), log_(log), quiet_nanos_(quiet_nanos) {
  while (directory_.size() > 1 && directory_.back() == '/') directory_.pop_back();
  if (directory_.empty()) directory_ = ".";
}

bool IniProfileStore::IsBareFileName(std::string_view file) {
  return !file.empty() && file != "." && file.find('/') == std::string_view::npos &&
         file.find("..") == std::string_view::npos;
}

std::string IniProfileStore::PathOf(const char* file) const {
  if (file == nullptr || !IsBareFileName(file)) return {};
  return directory_ + "/" + file;
}

IniProfileStore::Pending* IniProfileStore::FindPending(std::string_view file) {
  for (Pending& p : pending_) {
    if (p.file == file) return &p;
  }
  return nullptr;
}

const IniProfileStore::Pending* IniProfileStore::FindPending(std::string_view file) const {
  return const_cast<IniProfileStore*>(this)->FindPending(file);
}

Status IniProfileStore::SaveStatus() const {
  if (!pending_.empty()) {
    return Status::Error(StatusCode::kIoError,
                         last_failure_.empty() ? "changes are waiting in memory" : last_failure_);
  }
  return dropped_.empty() ? Status::Ok() : Status::Error(StatusCode::kIoError, dropped_);
}

void IniProfileStore::Report(const std::string& line) {
  if (line == last_failure_) return;
  last_failure_ = line;
  // The read that found the file unusable has said it already.
  if (line == read_failure_) return;
  if (log_ != nullptr) log_->Line(Severity::kError, line);
}

void IniProfileStore::NoteReadFailure(const std::string& path, const std::string& reason) {
  std::string line = RefusalLine(path, reason);
  if (line == read_failure_ || line == last_failure_) return;
  read_failure_ = std::move(line);
  if (log_ != nullptr) log_->Line(Severity::kWarning, read_failure_);
}

IniProfileStore::FileState IniProfileStore::Inspect(const char* file) {
  const std::string path = PathOf(file);
  if (path.empty()) return FileState::kRefused;
  std::string text;
  const Status read = ReadWholeFile(path, text);
  if (read.code() == StatusCode::kNotFound) return FileState::kMissing;
  if (!read.ok()) {
    NoteReadFailure(path, read.message());
    return FileState::kRefused;
  }
  return FileState::kRegular;
}

std::optional<std::string_view> IniProfileStore::Lookup(const char* section, const char* key,
                                                        const char* file) {
  if (section == nullptr || key == nullptr || file == nullptr || !IsBareFileName(file)) {
    return std::nullopt;
  }
  if (const Pending* p = FindPending(file)) {
    for (const Write& w : p->writes) {
      if (IniDocument::NamesEqual(w.section, section) && IniDocument::NamesEqual(w.key, key)) {
        return AsRead(w.value);
      }
    }
  }
  if (!Load(file)) return std::nullopt;
  return index_.Find(section, key);
}

bool IniProfileStore::Load(const char* file) {
  // The path's buffer keeps its capacity, so a lookup allocates nothing.
  path_.assign(directory_).append("/").append(file);
  struct stat now {};
  // Only a text read when the file had been quiet for a while is trusted:
  // one read just after a change may predate a second change that left the
  // times as they were.
  if (loaded_ && loaded_quiet_ && ::stat(path_.c_str(), &now) == 0 && path_ == loaded_path_ &&
      SameFile(now, loaded_identity_)) {
    return true;
  }
  loaded_ = false;
  index_.Clear();
  ++disk_reads_;
  struct stat identity {};
  timespec read_at{};
  ::clock_gettime(CLOCK_REALTIME, &read_at);
  const Status read = ReadWholeFile(path_, text_, /*follow_link=*/true, &identity);
  if (!read.ok() && read.code() != StatusCode::kNotFound) {
    NoteReadFailure(path_, read.message());
    return false;
  }
  if (!read_failure_.empty()) read_failure_.clear();
  if (!read.ok()) return false;  // no file: every key has its default
  index_.Build(text_);
  loaded_ = true;
  loaded_path_ = path_;
  loaded_identity_ = identity;
  loaded_quiet_ = Nanos(read_at) - Nanos(identity.st_mtim) >= quiet_nanos_ &&
                  Nanos(read_at) - Nanos(identity.st_ctim) >= quiet_nanos_;
  return true;
}

bool IniProfileStore::SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         Nanos(a.st_mtim) == Nanos(b.st_mtim) && Nanos(a.st_ctim) == Nanos(b.st_ctim);
}

int IniProfileStore::GetInt(const char* section, const char* key, int default_value,
                            const char* file) {
  std::optional<std::string_view> value = Lookup(section, key, file);
  if (!value || value->empty()) return default_value;
  return ParseProfileInt(*value);
}

int IniProfileStore::GetString(const char* section, const char* key, const char* default_text,
                               char* buffer, int size, const char* file) {
  if (buffer == nullptr || size <= 0) return 0;
  std::string_view text = default_text != nullptr ? default_text : "";
  if (std::optional<std::string_view> value = Lookup(section, key, file)) text = *value;
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

bool IniProfileStore::WriteString(const char* section, const char* key, const char* value,
                                  const char* file) {
  if (batch_depth_ == 0) dropped_.clear();
  const std::string path = PathOf(file);
  auto refuse = [&](const std::string& line) {
    dropped_ = line;
    Report(line);
    return false;
  };
  if (path.empty()) {
    return refuse("cannot write " + directory_ + "/" + (file != nullptr ? file : "(null)") +
                  ": not a bare file name");
  }
  if (section == nullptr || key == nullptr || value == nullptr) {
    return refuse("cannot write " + path + ": no section, key or value given");
  }
  if (!IniDocument::IsWritable(section, key, value)) {
    return refuse("cannot write " + path +
                  ": a section, key or value that the file cannot hold ([" + section + "] " + key +
                  ")");
  }
  Pending* p = FindPending(file);
  if (p == nullptr) {
    pending_.push_back({file, {}});
    p = &pending_.back();
  }
  auto same_key = [&](const Write& w) {
    return IniDocument::NamesEqual(w.section, section) && IniDocument::NamesEqual(w.key, key);
  };
  if (auto it = std::find_if(p->writes.begin(), p->writes.end(), same_key); it != p->writes.end()) {
    it->value = value;
  } else {
    p->writes.push_back({section, key, value});
  }
  p->due = true;
  if (batch_depth_ > 0) return true;
  return Commit(*p);
}

void IniProfileStore::BeginBatch() {
  if (batch_depth_++ == 0) dropped_.clear();
}

void IniProfileStore::EndBatch() {
  if (batch_depth_ == 0) return;
  --batch_depth_;
  // Also inside an outer batch: a dialog's OK, run from the setup call's
  // nested loop, is saved when its procedure returns, not when the setup
  // ends.
  CommitAll();
}

void IniProfileStore::CommitAll() {
  // Commit may erase its entry; walk by index from the back. Changes that
  // failed wait for the next write to their file: the host ends a batch at
  // every driver call, and trying again each time would read and parse the
  // whole file on the driver's thread several times a second.
  for (std::size_t i = pending_.size(); i-- > 0;) {
    if (pending_[i].due) Commit(pending_[i]);
  }
}

bool IniProfileStore::Commit(Pending& pending) {
  pending.due = false;
  if (!save_observer_) return WriteFile(pending);
  // WriteFile forgets the changes once they are written: describe them first.
  std::string keys;
  std::string_view section;
  for (const Write& w : pending.writes) {
    if (keys.empty() || w.section != section) {
      if (!keys.empty()) keys += "; ";
      keys += "[" + w.section + "]";
      section = w.section;
    }
    keys += " " + w.key;
  }
  const std::string path = directory_ + "/" + pending.file;
  const bool ok = WriteFile(pending);
  save_observer_(path, keys, ok);
  return ok;
}

bool IniProfileStore::WriteFile(Pending& pending) {
  const std::string path = directory_ + "/" + pending.file;
  // Through a symbolic link to the file it names, so the link survives.
  std::string target;
  if (Status s = ResolveLinks(path, &target); !s.ok()) {
    Report("cannot write " + path + ": " + s.message());
    return false;
  }
  const bool linked = target != path;
  const std::string dir = linked ? DirectoryOf(target) : directory_;
  if (!linked) {
    if (Status s = MakeDirectories(dir); !s.ok()) {
      Report("cannot write " + path + ": " + s.message());
      return false;
    }
  }
  // The file as it is now, so that edits made by hand since the last read
  // survive; never overwrite a file that could not be read.
  std::string text;
  if (Status read = ReadWholeFile(target, text, /*follow_link=*/false);
      !read.ok() && read.code() != StatusCode::kNotFound) {
    Report(RefusalLine(path, read.message()));
    return false;
  }
  IniDocument doc(text);
  for (const Write& w : pending.writes) doc.Set(w.section, w.key, w.value);
  text = doc.Serialize();
  if (text.size() >= static_cast<std::size_t>(kFileSizeLimit)) {
    Report("cannot write " + path + ": the settings would be " + std::to_string(kFileSizeLimit) +
           " bytes or more");
    return false;
  }
  if (Status s = ReplaceFileAtomically(dir, target, text); !s.ok()) {
    Report("cannot write " + path + ": " + s.message());
    return false;
  }
  const std::string file = pending.file;
  std::erase_if(pending_, [&](const Pending& p) { return p.file == file; });
  last_failure_.clear();
  RemoveStaleTemporaries(dir, NameOf(target));
  return true;
}

}  // namespace zazo
