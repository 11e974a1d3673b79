#include "platform/ini_profile_store.h"

#include <dirent.h>
#include <fcntl.h>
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

namespace zazo {
namespace {

// Closes a descriptor on every exit path.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the result: on some file systems close is where a
  // delayed write error shows up.
  int Close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// Reads the whole file into `out`. A file that does not exist is no
// failure: `missing` tells it, and nothing is allocated for it.
Status ReadWholeFile(const std::string& path, std::string& out, bool& missing) {
  missing = false;
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      missing = true;
      return Status::Ok();
    }
    return Status::FromErrno(path, errno);
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return Status::FromErrno(path, errno);
  if (!S_ISREG(st.st_mode)) return Status::InvalidArgument(path + ": not a regular file");
  const auto too_large = [&] {
    return Status::InvalidArgument(path + ": file larger than " +
                                   std::to_string(IniProfileStore::kMaxFileSize) + " bytes");
  };
  if (st.st_size > IniProfileStore::kMaxFileSize) return too_large();
  out.clear();
  out.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::FromErrno(path, errno);
    }
    if (n == 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
    // The file may have grown since fstat.
    if (out.size() > static_cast<std::size_t>(IniProfileStore::kMaxFileSize)) return too_large();
  }
  return Status::Ok();
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Creates the directory and its missing parents. Returns 0 or an errno value.
int MakeDirectories(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  const std::size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (int rc = MakeDirectories(dir.substr(0, slash)); rc != 0) return rc;
  }
  if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  return 0;
}

// Replaces `path` by a file holding `text` so that, whatever happens
// (crash, power loss, full disk), `path` holds either its old text or the
// new one. A failure's message starts with `path`.
Status ReplaceFileAtomically(const std::string& dir, const std::string& path,
                             const std::string& file, std::string_view text) {
  if (int rc = MakeDirectories(dir); rc != 0) return Status::FromErrno(path, rc);

  // The temporary file sits beside the target so that the rename stays on
  // one file system. It is opened with 0666 so the umask applies, as it would
  // to a file the user's editor makes; an existing file's mode is kept.
  static std::atomic<std::uint32_t> counter{0};
  std::string temp;
  int raw_fd = -1;
  for (int attempt = 0; attempt < 100 && raw_fd < 0; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".tmp.%ld.%u", static_cast<long>(::getpid()),
                  counter.fetch_add(1, std::memory_order_relaxed));
    temp = dir + "/." + file + suffix;
    raw_fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw_fd < 0 && errno != EEXIST) return Status::FromErrno(path, errno);
  }
  if (raw_fd < 0) {
    return Status::Error(StatusCode::kAlreadyInUse, path + ": cannot create a temporary file");
  }
  Fd fd(raw_fd);
  auto fail = [&](int error) {
    ::unlink(temp.c_str());
    return Status::FromErrno(path, error);
  };
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) (void)::fchmod(fd.get(), st.st_mode & 07777);
  if (!WriteAll(fd.get(), text)) return fail(errno);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (fd.Close() != 0) return fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  // Make the rename itself durable. The new file is already in place, so a
  // failure here is not worth failing the write for.
  Fd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.get() >= 0) (void)::fsync(dir_fd.get());
  return Status::Ok();
}

// Removes the temporary files that writers killed before their rename left
// behind (".<file>.tmp.<pid>.<n>"), but only those of processes that no
// longer exist: a live writer may be about to rename its file.
void RemoveStaleTemporaries(const std::string& dir, const std::string& file) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  const std::string prefix = "." + file + ".tmp.";
  while (const dirent* entry = ::readdir(d)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    const std::string rest(name.substr(prefix.size()));
    char* end = nullptr;
    const long pid = std::strtol(rest.c_str(), &end, 10);
    if (end == rest.c_str() || *end != '.' || pid <= 0 || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlink((dir + "/" + std::string(name)).c_str());
  }
  ::closedir(d);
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

}  // namespace

IniProfileStore::IniProfileStore(std::string directory, Log log)
    : directory_(std::move(directory)), log_(std::move(log)) {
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

const IniProfileStore::Pending* IniProfileStore::FindPending(std::string_view file) const {
  for (const Pending& p : pending_) {
    if (p.file == file) return &p;
  }
  return nullptr;
}

std::string IniProfileStore::UnsavedReason() const {
  if (pending_.empty()) return {};
  return last_failure_.empty() ? "changes are waiting in memory" : last_failure_;
}

void IniProfileStore::Report(const Status& failure) {
  std::string line = "cannot write " + failure.message();
  if (line == last_failure_) return;
  last_failure_ = line;
  if (log_) log_(line);
}

Status IniProfileStore::Load(const char* file, IniDocument& doc) const {
  const std::string path = PathOf(file);
  if (path.empty()) return Status::InvalidArgument(BadNamePath(file) + ": not a bare file name");
  if (const Pending* p = FindPending(file)) {
    doc = p->document;
    return Status::Ok();
  }
  std::string text;
  bool missing = false;
  if (Status s = ReadWholeFile(path, text, missing); !s.ok()) return s;
  doc.Parse(missing ? std::string_view{} : std::string_view{text});
  return Status::Ok();
}

std::string IniProfileStore::BadNamePath(const char* file) const {
  return directory_ + "/" + (file != nullptr ? file : "(null)");
}

std::optional<std::string_view> IniProfileStore::Lookup(const char* section, const char* key,
                                                        const char* file) {
  if (section == nullptr || key == nullptr || file == nullptr || !IsBareFileName(file)) {
    return std::nullopt;
  }
  if (const Pending* p = FindPending(file)) return p->document.Find(section, key);
  // Scratch buffers keep their capacity, so once they have grown to the
  // file's size a read allocates nothing.
  path_.assign(directory_).append("/").append(file);
  bool missing = false;
  if (!ReadWholeFile(path_, text_, missing).ok() || missing) return std::nullopt;
  return IniDocument::FindIn(text_, section, key);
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
  const std::string path = PathOf(file);
  if (path.empty()) {
    Report(Status::InvalidArgument(BadNamePath(file) + ": not a bare file name"));
    return false;
  }
  if (section == nullptr || key == nullptr || value == nullptr) {
    Report(Status::InvalidArgument(path + ": no section, key or value given"));
    return false;
  }
  IniDocument doc;
  if (Status s = Load(file, doc); !s.ok()) {
    // Never overwrite a file that could not be read: its contents would be lost.
    Report(s);
    return false;
  }
  if (!doc.Set(section, key, value)) {
    Report(Status::InvalidArgument(path + ": a section, key or value that the file cannot hold ([" +
                                   std::string(section) + "] " + key + ")"));
    return false;
  }
  if (Status failure = ReplaceFileAtomically(directory_, path, file, doc.Serialize());
      !failure.ok()) {
    Report(failure);
    if (Pending* p = const_cast<Pending*>(FindPending(file))) {
      p->document = std::move(doc);
    } else {
      pending_.push_back({file, std::move(doc)});
    }
    return false;
  }
  std::erase_if(pending_, [&](const Pending& p) { return p.file == file; });
  last_failure_.clear();
  RemoveStaleTemporaries(directory_, file);
  return true;
}

}  // namespace zazo
