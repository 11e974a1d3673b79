#ifndef ZAZO_PLATFORM_INI_PROFILE_STORE_H_
#define ZAZO_PLATFORM_INI_PROFILE_STORE_H_

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_document.h"
#include "platform/ini_index.h"
#include "platform/logger.h"
#include "platform/profile_store.h"
#include "platform/status.h"

namespace zazo {

// The private-profile operations on real INI files in one directory.
//
// Reads answer from the file as last parsed, read again whenever it has
// changed (its identity, size or times differ), so an edit made by hand
// between two calls is seen by the next one, and a lookup in a large file
// costs a stat and a binary search. A file changed within `quiet_nanos`
// before it was read may change again within the same tick of its file
// system's clock without its times showing it, so that text is not trusted:
// such a file is read again at each lookup until a read finds it quiet. A write changes the one key
// (see IniDocument: comments, order, unknown keys, CRLF line ends, a byte
// order mark and unparseable lines survive) in the file as it is at that
// moment and replaces the file atomically: the new text goes to a temporary
// file beside it, is flushed to disk, and is renamed over the old one, and
// the directory is flushed; a crash or a full disk leaves either the old
// file or the new one, never a part. A temporary file that a killed writer
// left behind is removed by the next successful write once its process is
// gone.
//
// Batches: while a batch is open (BeginBatch() to EndBatch(), see
// ProfileBatch) writes are held in memory; when a batch ends, everything
// held reaches the file together in one replace. The host opens one around
// each call into the driver and each call into a dialog procedure, so what
// one dialog's OK writes is whole or absent in the file, never mixed with
// another save. A batch may be opened inside another (a dialog's message
// inside the setup call): the inner one's end writes what the dialog
// wrote. Reads see the held values.
//
// A write that fails (full disk, read-only directory, a file that cannot be
// read, a result too large, ...) leaves the file as it was, but the store
// keeps the changes in memory: until a later write of that file succeeds,
// reads of those keys answer from memory, so the value the driver wrote is
// the one it reads back, and the next successful write stores every pending
// change. The failure goes to `log` as one line naming the path and the
// reason; while a file keeps failing for the same reason it is not repeated.
// Failed changes are tried again only when a new write to that file comes
// (not when a later batch without writes ends), so a file that cannot be
// saved costs nothing on the calls that follow. SaveStatus() gives the host
// that line until a save succeeds. The driver never learns of it.
//
// Files that are not files: a FIFO, device, socket or directory in the
// file's place is never opened for reading (and a file swapped in between
// the check and the open is opened without blocking and refused), so no
// read can block. Its keys read as the defaults, writes to it are refused,
// and the first read logs one line saying so. A file of kFileSizeLimit
// bytes or more is treated the same way, and a write whose result would
// reach that size fails.
//
// A symbolic link in the file's place is kept: writes go through it to the
// file it names (the temporary file sits beside that file).
//
// File names are bare names: one that is empty, ".", contains '/' or ".."
// is refused (reads give the defaults, writes fail and are logged). The
// directory is created on the first write if it does not exist.
//
// Numbers: GetInt reads optional blanks, an optional sign and decimal digits
// up to the first other character, and returns that number's low 16 bits as
// a signed value, so anything written with "%d" from a 16-bit value reads
// back as itself. A value without digits reads as 0; an empty value, like a
// missing key, gives the default.
//
// Reads allocate nothing while the file is unchanged (the driver reads at
// every radio open); reading a changed file and writes do.
// Threading: one thread at a time (the driver's calling thread).
class IniProfileStore : public ProfileStore {
 public:
  // Files must be smaller than this (4 MiB).
  static constexpr long kFileSizeLimit = 4 << 20;

  // 2 s covers the coarsest file times in use (FAT's).
  static constexpr std::int64_t kDefaultQuietNanos = 2'000'000'000;

  // `directory` holds the files; `log` (may be null; must outlive the
  // store) receives failure lines: a file not used as a warning, a write
  // that missed the file as an error.
  explicit IniProfileStore(std::string directory, Logger* log = nullptr,
                           std::int64_t quiet_nanos = kDefaultQuietNanos);

  int GetInt(const char* section, const char* key, int default_value, const char* file) override;
  int GetString(const char* section, const char* key, const char* default_text, char* buffer,
                int size, const char* file) override;
  // Outside a batch: whether the change reached the file. Inside one:
  // whether it was taken (the file is written when the batch ends).
  bool WriteString(const char* section, const char* key, const char* value,
                   const char* file) override;

  // Opens a batch; EndBatch closes the latest one and writes what is held.
  void BeginBatch();
  void EndBatch();

  // What is in the file's place, for the host's start-up line. kRefused
  // (not a regular file, too large, unreadable) also logs why, once.
  enum class FileState { kMissing, kRegular, kRefused };
  FileState Inspect(const char* file);

  const std::string& directory() const { return directory_; }
  // Ok when everything written since the latest batch began (or the latest
  // write outside one) is on disk; else a failure whose message is the line
  // logged for it ("cannot write PATH: reason", ...). Lets a host tell its
  // user that a save did not reach the file.
  Status SaveStatus() const;
  // Told after every attempt to write a file: its path, the keys written as
  // "[Section] Key Key; [Other] Key", and whether the file now holds them.
  using SaveObserver = std::function<void(std::string_view path, std::string_view keys, bool ok)>;
  void set_save_observer(SaveObserver observer) { save_observer_ = std::move(observer); }
  // The path of a bare file name in the directory, or "" for a refused name.
  std::string PathOf(const char* file) const;
  static bool IsBareFileName(std::string_view file);
  // How often a file's text has been read from disk for a lookup: lets a
  // test see that lookups in an unchanged file do not read it again.
  std::uint64_t disk_reads() const { return disk_reads_; }

 private:
  struct Write {
    std::string section, key, value;
  };
  // Changes to one file not yet on disk: one entry per key, in the order
  // the keys were first written, each with its latest value.
  struct Pending {
    std::string file;
    std::vector<Write> writes;
    bool due = true;  // written since the last attempt to commit them
  };

  Pending* FindPending(std::string_view file);
  const Pending* FindPending(std::string_view file) const;
  // The key's value, from the pending changes or the file; nothing when
  // the name is refused, or the file, section or key is missing or unreadable.
  std::optional<std::string_view> Lookup(const char* section, const char* key, const char* file);
  // Writes the file's pending changes; false (and logged) when that failed.
  bool Commit(Pending& pending);
  // Makes index_ answer for `file` as it is on disk now; false when there
  // is no file or it cannot be used (logged).
  bool Load(const char* file);
  static bool SameFile(const struct stat& a, const struct stat& b);
  bool WriteFile(Pending& pending);
  void CommitAll();
  void Report(const std::string& line);
  void NoteReadFailure(const std::string& path, const std::string& reason);

  std::string directory_;
  Logger* log_;
  std::int64_t quiet_nanos_;
  SaveObserver save_observer_;
  std::vector<Pending> pending_;
  int batch_depth_ = 0;       // open batches
  std::string last_failure_;  // last logged write failure, so a failing save logs once
  std::string read_failure_;  // last logged read failure, likewise
  std::string dropped_;       // why a write since the batch began was refused outright
  std::string path_;          // scratch: the path being read
  // The file last read for a lookup, and what stat said of it then.
  std::string text_;
  IniIndex index_;
  bool loaded_ = false;
  bool loaded_quiet_ = false;  // it had been unchanged for a while when last checked
  std::string loaded_path_;
  struct stat loaded_identity_ {};
  std::uint64_t disk_reads_ = 0;
};

// Holds a store's writes for the life of the object (one call into the
// driver) and writes them out, together, when it ends.
class ProfileBatch {
 public:
  explicit ProfileBatch(IniProfileStore* store) : store_(store) {
    if (store_ != nullptr) store_->BeginBatch();
  }
  ~ProfileBatch() {
    if (store_ != nullptr) store_->EndBatch();
  }
  ProfileBatch(const ProfileBatch&) = delete;
  ProfileBatch& operator=(const ProfileBatch&) = delete;

 private:
  IniProfileStore* store_;
};

}  // namespace zazo

#endif  // ZAZO_PLATFORM_INI_PROFILE_STORE_H_
