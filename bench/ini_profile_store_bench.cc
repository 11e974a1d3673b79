// The INI file store on a realistic zlmdrv.ini: one read, a full library
// initialisation (35 reads), the reads of one radio open (4 x 17 keys), and
// one atomic write (with its two fsyncs, so disk-bound).
#include <benchmark/benchmark.h>

#include <string>

#include "driver/driver.h"
#include "library/driver_proc.h"
#include "platform/ini_profile_store.h"
#include "support/temp_dir.h"

namespace zazo {
namespace {

// Times the profile store's reads and writes against a generated settings file in a temporary
// directory. Each benchmark writes the text, builds a store on that directory and only then enters
// the timed loop, so the set-up stays out of the result. The sections and keys asked for must
// match the names generated here, or the loops would time lookups that miss.
std::string RealisticFile() {
  std::string text =
      "; Zelmoor interface settings\n[ZLM Setup]\nPort=03E0\nAzimSkew=-3\nElevSkew=2\n"
      "AzimDegLf=180\nAzimDecLf=12\nAzimDegRt=180\nAzimDecRt=243\nAzimDeadBandDec=3\n"
      "ElevDegDn=0\nElevDecDn=5\nElevDegUp=180\nElevDecUp=250\nElevDeadBandDec=2\n"
      "ParkTime=30\nParkAzim=270\nParkElev=0\n";
  for (int n = 1; n <= 4; ++n) {
    text += "Radio" + std::to_string(n) + "=Radio type " + std::to_string(n) + "\n";
    // Gives 1, 0, 1, 0 for radios 1 to 4, so both port numbers occur.
    text += "Radio" + std::to_string(n) + "Port=" + std::to_string(n % 2) + "\n";
    text += "Radio" + std::to_string(n) + "Bands=0101\n";
  }
  text += "[Port A]\nBaud=4800\nParity=1\nDataBits=8\nStopCode=3\n";
  text += "[Port B]\nBaud=9600\nParity=1\nDataBits=8\nStopCode=3\n";
  text += "[Radios]\nNumberOfRadios=4\n";
  for (int n = 1; n <= 4; ++n)
    text += "Type" + std::to_string(n) + "=Radio type " + std::to_string(n) + "\n";
  for (int n = 1; n <= 4; ++n) {
    text += "\n[Radio type " + std::to_string(n) + "]\nFrequency=BCD4\n";
    for (const char* key : {"Open", "Close", "FreqTX", "FreqRX", "ModeTXFM", "ModeTXNFM",
                            "ModeTXUSB", "ModeTXLSB", "ModeTXCW", "ModeTXNCW", "ModeRXFM",
                            "ModeRXNFM", "ModeRXUSB", "ModeRXLSB", "ModeRXCW", "ModeRXNCW"}) {
      // The doubled backslash puts a real one in the file. A single one would make \00 a NUL
      // character, and appending a C string stops there.
      text += std::string(key) + "=\\00 \\00 \\00 \\00 \\07 !TX \\00 \\00\n";
    }
  }
  return text;
}

// A file just written is read again at each lookup for a moment (see
// IniProfileStore); the rows measure the steady state, a file long quiet.
constexpr std::int64_t kSteady = 0;

void BM_GetString(benchmark::State& state) {
  testing::TempDir dir;
  dir.Write("zlmdrv.ini", RealisticFile());
  IniProfileStore store(dir.path(), {}, kSteady);
  char buffer[128];
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        store.GetString("Radio type 4", "ModeRXNCW", "", buffer, sizeof buffer, "zlmdrv.ini"));
  }
}
BENCHMARK(BM_GetString);

void BM_LibraryInit(benchmark::State& state) {
  testing::TempDir dir;
  dir.Write("zlmdrv.ini", RealisticFile());
  IniProfileStore store(dir.path(), {}, kSteady);
  Platform p;
  p.profile = &store;
  Driver d(p);
  for (auto _ : state) benchmark::DoNotOptimize(LibraryInit(d, 1));
}
BENCHMARK(BM_LibraryInit);

void BM_RadioOpenReads(benchmark::State& state) {
  testing::TempDir dir;
  dir.Write("zlmdrv.ini", RealisticFile());
  IniProfileStore store(dir.path(), {}, kSteady);
  char buffer[128];
  const char* keys[] = {"Frequency", "Open",      "Close",     "FreqTX",   "FreqRX",    "ModeTXFM",
                        "ModeTXNFM", "ModeTXUSB", "ModeTXLSB", "ModeTXCW", "ModeTXNCW", "ModeRXFM",
                        "ModeRXNFM", "ModeRXUSB", "ModeRXLSB", "ModeRXCW", "ModeRXNCW"};
  const char* sections[] = {"Radio type 1", "Radio type 2", "Radio type 3", "Radio type 4"};
  for (auto _ : state) {
    for (const char* section : sections) {
      for (const char* key : keys) {
        benchmark::DoNotOptimize(
            store.GetString(section, key, "", buffer, sizeof buffer, "zlmdrv.ini"));
      }
    }
  }
}
BENCHMARK(BM_RadioOpenReads);

// The same reads in a settings file just under the 4 MiB limit (a large
// comment after the radios): a refused F opens the radios and makes these
// lookups, so they must cost microseconds, not a parse of the file.
void BM_RadioOpenReadsIn4MiBFile(benchmark::State& state) {
  testing::TempDir dir;
  std::string text = RealisticFile() + "; ";
  text.append(static_cast<std::size_t>(IniProfileStore::kFileSizeLimit) - text.size() - 2, 'x');
  text += "\n";
  dir.Write("zlmdrv.ini", text);
  IniProfileStore store(dir.path(), {}, kSteady);
  char buffer[128];
  for (auto _ : state) {
    for (int n = 1; n <= 4; ++n) {
      const std::string section = "Radio type " + std::to_string(n);
      for (const char* key : {"Frequency", "Open", "FreqTX", "FreqRX", "ModeTXFM", "ModeRXFM"}) {
        benchmark::DoNotOptimize(
            store.GetString(section.c_str(), key, "", buffer, sizeof buffer, "zlmdrv.ini"));
      }
    }
  }
  state.counters["disk_reads"] = static_cast<double>(store.disk_reads());
}
BENCHMARK(BM_RadioOpenReadsIn4MiBFile)->Unit(benchmark::kMicrosecond);

void BM_WriteString(benchmark::State& state) {
  testing::TempDir dir;
  dir.Write("zlmdrv.ini", RealisticFile());
  IniProfileStore store(dir.path(), {}, kSteady);
  int n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        store.WriteString("ZLM Setup", "AzimSkew", std::to_string(n++ % 10).c_str(), "zlmdrv.ini"));
  }
}
BENCHMARK(BM_WriteString)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zazo

BENCHMARK_MAIN();
