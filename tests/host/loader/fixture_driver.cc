/* A stand-in driver library for the loader's tests. It exports the seven
 * entry points (all but RADIOMESSAGE when built as the partial fixture),
 * writes one line per call into a log the test reads through FixtureLog, and
 * answers 0 to the driver message named by FixtureFailOn. */
#include <cstdio>
#include <cstring>

#include "zazo/zazo.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
char g_log[4096];
int g_fail_on = -1;

void Append(const char* line) {
  std::size_t used = std::strlen(g_log);
  std::snprintf(g_log + used, sizeof g_log - used, "%s\n", line);
}
}  // namespace

EXPORT const char* FixtureLog() { return g_log; }
EXPORT void FixtureReset(int fail_on) {
  g_log[0] = '\0';
  g_fail_on = fail_on;
}

int16_t LIBRARYINIT(uint16_t instance, const struct ZazoPlatform* platform) {
  char line[64];
  snprintf(line, sizeof line, "LIBRARYINIT %u %s", static_cast<unsigned>(instance),
           platform != nullptr ? "services" : "null");
  Append(line);
  return g_fail_on == 0 ? 0 : 1;
}

int16_t WEP(int16_t exit_type) {
  char line[32];
  snprintf(line, sizeof line, "WEP %d", exit_type);
  Append(line);
  return 1;
}

int32_t DRIVERPROC(uint32_t driver_id, uint16_t driver_handle, uint16_t message, intptr_t lparam1,
                   intptr_t lparam2) {
  char line[96];
  snprintf(line, sizeof line, "DRIVERPROC %u %u %u %ld %ld", static_cast<unsigned>(driver_id),
           static_cast<unsigned>(driver_handle), static_cast<unsigned>(message),
           static_cast<long>(lparam1), static_cast<long>(lparam2));
  Append(line);
  if (message == g_fail_on) return 0;
  return message == DRV_OPEN ? 77 : 1; /* DRV_OPEN names the driver from then on */
}

int16_t CONFIGDLGPROC(uint16_t dialog, uint16_t message, uint16_t wparam, intptr_t lparam) {
  static_cast<void>(dialog), static_cast<void>(message), static_cast<void>(wparam),
      static_cast<void>(lparam);
  return 0;
}

void ZLMTICK(uint16_t timer_id, uint16_t message, uint32_t user, uint32_t dw1, uint32_t dw2) {
  static_cast<void>(timer_id), static_cast<void>(message), static_cast<void>(user),
      static_cast<void>(dw1), static_cast<void>(dw2);
}

uint16_t ROTORMESSAGE(uint16_t device, uint16_t message, intptr_t param1, intptr_t param2) {
  static_cast<void>(device), static_cast<void>(message), static_cast<void>(param1),
      static_cast<void>(param2);
  return 0;
}

#ifndef FIXTURE_WITHOUT_RADIOMESSAGE
int16_t RADIOMESSAGE(uint16_t device, uint16_t message, intptr_t param1, intptr_t param2,
                     uint16_t band_request, uint16_t reserved) {
  static_cast<void>(device), static_cast<void>(message), static_cast<void>(param1),
      static_cast<void>(param2), static_cast<void>(band_request), static_cast<void>(reserved);
  return 0;
}
#endif
