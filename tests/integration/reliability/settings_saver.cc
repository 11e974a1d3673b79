// settings-saver: saves the rotor calibration into zlmdrv.ini the way the
// calibration dialog's OK does, through the same file store zazod uses, for
// the crash and disk-failure tests.
//
//   settings-saver DIR loop       saves set 0 and set 1 in turn until killed
//   settings-saver DIR save SET   saves SET (0 or 1) once, then prints every
//                                 calibration key as the store now reads it
//
// Set 0 gives the N-th key 100 + N, set 1 gives it -200 - N (keys in the
// order of kKeys). Store failures are printed on stderr, one line each,
// as zazod logs them.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "driver/driver.h"
#include "platform/ini_profile_store.h"
#include "settings/settings.h"

namespace zazo {
namespace {

constexpr const char* kKeys[] = {"AzimDegLf", "AzimDecLf", "AzimDegRt", "AzimDecRt",
                                 "AzimDeadBandDec", "ElevDegDn", "ElevDecDn", "ElevDegUp",
                                 "ElevDecUp", "ElevDeadBandDec", "ParkTime", "ParkAzim",
                                 "ParkElev"};

void SetCalibration(Driver& d, int set) {
  Relaxed<std::int16_t>* fields[] = {
      &d.calibration.AzimDegLf,       &d.calibration.AzimDecLf,       &d.calibration.AzimDegRt,
      &d.calibration.AzimDecRt,       &d.calibration.AzimDeadBandDec, &d.calibration.ElevDegDn,
      &d.calibration.ElevDecDn,       &d.calibration.ElevDegUp,       &d.calibration.ElevDecUp,
      &d.calibration.ElevDeadBandDec, &d.calibration.ParkTime,        &d.calibration.ParkAzim,
      &d.calibration.ParkElev};
  for (int i = 0; i < 13; ++i) {
    *fields[i] = static_cast<std::int16_t>(set == 0 ? 100 + i : -200 - i);
  }
}

void LogLine(std::string_view line) {
  std::string out = "settings-saver: ";
  out.append(line);
  out.push_back('\n');
  if (::write(STDERR_FILENO, out.data(), out.size()) < 0) std::abort();
}

int Main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[2], "loop") != 0 && std::strcmp(argv[2], "save") != 0) ||
      (std::strcmp(argv[2], "save") == 0 && argc != 4)) {
    std::fprintf(stderr, "usage: settings-saver DIR loop | settings-saver DIR save 0|1\n");
    return 2;
  }
  IniProfileStore store(argv[1], LogLine);
  Platform p;
  p.profile = &store;
  Driver d(p);
  if (std::strcmp(argv[2], "loop") == 0) {
    for (int set = 1;; set ^= 1) {
      SetCalibration(d, set);
      SaveCalibration(d);
    }
  }
  SetCalibration(d, std::atoi(argv[3]) == 0 ? 0 : 1);
  SaveCalibration(d);
  for (const char* key : kKeys) {
    std::printf("%s=%d\n", key, store.GetInt(kMainSection, key, -32768, kSettingsFile));
  }
  return 0;
}

}  // namespace
}  // namespace zazo

int main(int argc, char** argv) { return zazo::Main(argc, argv); }
