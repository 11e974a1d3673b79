#ifndef ZAZO_PLATFORM_PROFILE_STORE_H_
#define ZAZO_PLATFORM_PROFILE_STORE_H_

namespace zazo {

// The private-profile operations over an INI file.
//
// `file` is a bare file name ("zlmdrv.ini"); the directory it lives in is the
// store's choice. Section and key names match regardless of case.
// Threading: host thread only.
class ProfileStore {
 public:
  virtual ~ProfileStore() = default;

  // The key's decimal value, or `default_value` when the file, section or key
  // is missing. The driver takes the low 16 bits as a signed value, so a value
  // written with "%d" reads back as itself.
  virtual int GetInt(const char* section, const char* key, int default_value, const char* file) = 0;

  // Copies the value (or `default_text` when the key is missing) into
  // `buffer`, cut to size - 1 characters and terminated. Returns the number of
  // characters copied. A size of 0 copies nothing and returns 0.
  virtual int GetString(const char* section, const char* key, const char* default_text,
                        char* buffer, int size, const char* file) = 0;

  // Replaces the key's value, creating file, section and key as needed.
  // Returns false when the file could not be written; the driver ignores the
  // result, the store reports the failure to the host's log.
  virtual bool WriteString(const char* section, const char* key, const char* value,
                           const char* file) = 0;
};

}  // namespace zazo

#endif  // ZAZO_PLATFORM_PROFILE_STORE_H_
