#ifndef ZAZO_PLATFORM_INI_PROFILE_STORE_H_
#define ZAZO_PLATFORM_INI_PROFILE_STORE_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_document.h"
#include "platform/profile_store.h"
#include "platform/status.h"

namespace zazo {

// The private-profile operations on real INI files in one directory.
//
// Every read opens and parses the file afresh, so an edit made by hand
// between two calls is seen by the next one. Every write reads the file,
// changes the one key (see IniDocument: comments, order, unknown keys and
// unparseable lines survive) and replaces the file atomically: the new text
// goes to a temporary file beside it, is flushed to disk, and is renamed over
// the old one, and the directory is flushed; a crash or a full disk leaves
// either the old file or the new one, never a part. A temporary file that a
// killed writer left behind is removed by the next successful write once its
// process is gone.
//
// A write that fails (full disk, read-only directory, ...) leaves the file as
// it was, but the store keeps the changed document in memory: until a later
// write of that file succeeds, reads of it answer from memory, so the value
// the driver wrote is the one it reads back, and the next successful write
// stores every pending change. The failure goes to `log` as one line naming
// the path and the reason; while a file keeps failing for the same reason it
// is not repeated. The driver itself never learns of it.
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
// A file larger than kMaxFileSize is not read (defaults) and not rewritten.
// Reads allocate nothing once the store's buffers have grown to the file's
// size (the driver reads at every radio open); writes do.
// Threading: one thread at a time (the host thread).
class IniProfileStore : public ProfileStore {
 public:
  using Log = std::function<void(std::string_view line)>;
  static constexpr long kMaxFileSize = 4 << 20;

  // `directory` holds the files; `log` (may be empty) receives failure lines.
  explicit IniProfileStore(std::string directory, Log log = {});

  int GetInt(const char* section, const char* key, int default_value, const char* file) override;
  int GetString(const char* section, const char* key, const char* default_text, char* buffer,
                int size, const char* file) override;
  bool WriteString(const char* section, const char* key, const char* value,
                   const char* file) override;

  const std::string& directory() const { return directory_; }
  // Why changes are waiting in memory for a write that succeeds (the line
  // logged, "cannot write PATH: reason"), or "" when everything written is
  // on disk. Lets a host tell its user that a save did not reach the file.
  std::string UnsavedReason() const;
  // The path of a bare file name in the directory, or "" for a refused name.
  std::string PathOf(const char* file) const;
  static bool IsBareFileName(std::string_view file);

 private:
  struct Pending {
    std::string file;
    IniDocument document;
  };
  // Fills `doc` from memory (pending) or the file; a missing file gives an
  // empty document. Fails for a bad name or an unreadable or oversized file.
  Status Load(const char* file, IniDocument& doc) const;
  // Where a refused file name would have lived, for messages.
  std::string BadNamePath(const char* file) const;
  const Pending* FindPending(std::string_view file) const;
  // The key's value, from the pending document or the file; nothing when
  // the name is refused, or the file, section or key is missing or unreadable.
  std::optional<std::string_view> Lookup(const char* section, const char* key, const char* file);
  // Logs "cannot write " and the failure's message (which starts with the
  // path), once for a run of equal failures.
  void Report(const Status& failure);

  std::string directory_;
  Log log_;
  std::vector<Pending> pending_;
  std::string last_failure_;  // last logged line, so a failing save logs once
  std::string path_;          // scratch: the path being read
  std::string text_;          // scratch: the file's text
};

}  // namespace zazo

#endif  // ZAZO_PLATFORM_INI_PROFILE_STORE_H_
