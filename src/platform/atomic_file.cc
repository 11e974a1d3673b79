#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/unique_fd.h"

namespace zazo {
namespace {

class SystemFileOperations final : public FileOperations {
 public:
  int Open(const char* path, int flags, mode_t mode) override { return ::open(path, flags, mode); }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    return ::write(fd, data, size);
  }
  int Fsync(int fd) override { return ::fsync(fd); }
  int Close(int fd) override { return ::close(fd); }
  int Fchmod(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
  int Stat(const char* path, struct stat* st) override { return ::stat(path, st); }
  int Rename(const char* from, const char* to) override { return ::rename(from, to); }
  int Unlink(const char* path) override { return ::unlink(path); }
};

bool WriteAll(FileOperations& files, int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = files.Write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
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

}  // namespace

FileOperations& FileOperations::System() {
  static SystemFileOperations system;  // no state: nothing to order at exit
  return system;
}

Status ReplaceFileAtomically(const std::string& dir, const std::string& path, std::string_view text,
                             FileOperations& files) {
  // The temporary file sits beside the target so that the rename stays on
  // one file system. It is opened with 0666 so the umask applies, as it would
  // to a file the user's editor makes; an existing file's mode is kept.
  static std::atomic<std::uint32_t> counter{0};
  const std::string name = NameOf(path);
  std::string temp;
  int raw_fd = -1;
  for (int attempt = 0; attempt < 100 && raw_fd < 0; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".tmp.%ld.%u", static_cast<long>(::getpid()),
                  counter.fetch_add(1, std::memory_order_relaxed));
    temp = dir + "/." + name + suffix;
    raw_fd = files.Open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (raw_fd < 0 && errno != EEXIST) return Status::FromErrno(errno);
  }
  if (raw_fd < 0) return Status::Error(StatusCode::kIoError, "cannot create a temporary file");
  UniqueFd fd(raw_fd, files);
  auto fail = [&](int error) {
    files.Unlink(temp.c_str());
    return Status::FromErrno(error);
  };
  struct stat st;
  if (files.Stat(path.c_str(), &st) == 0) (void)files.Fchmod(fd.get(), st.st_mode & 07777);
  if (!WriteAll(files, fd.get(), text)) return fail(errno);
  // The text is on the disk before the name points at it: a power loss
  // after the rename must not find the new name on an empty file.
  if (files.Fsync(fd.get()) != 0) return fail(errno);
  if (fd.Close() != 0) return fail(errno);
  if (files.Rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  // Make the rename itself durable. The new file is already in place, so a
  // failure here is not worth failing the write for.
  UniqueFd dir_fd(files.Open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0), files);
  if (dir_fd.get() >= 0) (void)files.Fsync(dir_fd.get());
  return Status::Ok();
}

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

Status WriteFileAtomically(const std::string& path, std::string_view text) {
  const Status s = ReplaceFileAtomically(DirectoryOf(path), path, text);
  return s.WithPrefix("cannot write " + path + ": ");
}

}  // namespace zazo
