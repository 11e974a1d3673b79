#ifndef ZAZO_HOST_ZAZOD_DAEMON_DEMO_PROFILE_H_
#define ZAZO_HOST_ZAZOD_DAEMON_DEMO_PROFILE_H_

#include <string>
#include <string_view>

#include "platform/ini_document.h"
#include "platform/ini_profile_store.h"
#include "platform/logger.h"
#include "platform/profile_store.h"
#include "settings/settings.h"

namespace zazo::zazod {

// share/zlmdrv.ini.example, built into zazod.
std::string_view ExampleSettingsText();

// The profile store of a first run on the simulated board: while zlmdrv.ini
// does not exist, its reads answer from a demo profile held in memory (the
// example settings: three radios whose slots serve 144 and 430 MHz), so
// every command works before anything is set up. Nothing is written until
// the first write (a save from the setup page): that creates zlmdrv.ini
// with the demo's text, and the write, and every one after it, goes to the
// file as usual. Once the file exists, also when someone copies one in,
// everything passes straight to `store`. Other files always pass through.
//
// Threading: as the store it wraps (the driver's calling thread).
class DemoProfileStore : public ProfileStore {
 public:
  // `store` and `log` must outlive this object. `demo_text` is the demo
  // profile.
  DemoProfileStore(IniProfileStore& store, std::string_view demo_text, Logger& log);

  int GetInt(const char* section, const char* key, int default_value, const char* file) override;
  int GetString(const char* section, const char* key, const char* default_text, char* buffer,
                int size, const char* file) override;
  bool WriteString(const char* section, const char* key, const char* value,
                   const char* file) override;

  // Whether reads of zlmdrv.ini still come from the demo profile.
  bool serving_demo() { return ServesDemo(kSettingsFile); }

 private:
  bool ServesDemo(const char* file);

  IniProfileStore& store_;
  std::string demo_text_;
  IniDocument demo_;
  Logger& log_;
  bool active_ = true;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DAEMON_DEMO_PROFILE_H_
