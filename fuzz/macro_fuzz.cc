// Macro parsing and expansion on arbitrary definition sections.
//
// The input is split at newlines into at most kMaxPairs lines; a line
// "key=value" stores that key, a line without "=" stores its text under one
// of the keyed macro names, so the fuzzer reaches both includes and the keys
// LoadRadioDefinitions reads. Every key is then parsed, the whole slot is
// loaded, and every macro is sent: no macro may hold more than 128 bytes and
// no send may write more bytes than the macro holds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "board/serial_port.h"
#include "driver/driver.h"
#include "radio/command_macro.h"
#include "radio/frequency_encoders.h"
#include "radio/radio_definitions.h"
#include "support/memory_profile_store.h"

namespace {

constexpr int kMaxPairs = 12;
constexpr const char* kSection = "Fuzz Radio";

// Ready at once; counts data bytes.
class CountingPorts : public zazo::PortIo {
 public:
  std::uint8_t ReadPort(std::uint16_t) override { return 0x01; }
  void WritePort(std::uint16_t port, std::uint8_t) override {
    if (port == 0) std::abort();  // bytes for no controller must never reach I/O port 0
    if (port != 0x3E1) ++data_writes;
  }
  long data_writes = 0;
};

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckMacros(const zazo::RadioDefinition& r) {
  for (const zazo::KeyedMacro& m : zazo::kKeyedMacros) Check((r.*m.macro).count <= 128);
  Check(r.AfterTX.count <= 128);
  Check(r.AfterRX.count <= 128);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  zazo::testing::MemoryProfileStore store;
  std::vector<std::string> keys;
  for (int i = 0; i < kMaxPairs && !input.empty(); ++i) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    const std::size_t eq = line.find('=');
    std::string key;
    std::string_view value = line;
    if (eq != std::string_view::npos) {
      key.assign(line.substr(0, eq));
      value = line.substr(eq + 1);
    } else {
      key = zazo::kKeyedMacros[i % std::size(zazo::kKeyedMacros)].key;
    }
    // Values as a file reader delivers them: no terminator inside.
    std::string v(value);
    v.erase(std::remove(v.begin(), v.end(), '\0'), v.end());
    key.erase(std::remove(key.begin(), key.end(), '\0'), key.end());
    store.Set(kSection, key, v);
    keys.push_back(key);
  }

  CountingPorts ports;
  zazo::Platform platform;
  platform.ports = &ports;
  platform.profile = &store;
  zazo::Driver d(platform);
  std::strcpy(d.radio.slots[0].name, kSection);
  d.radio.slots[0].port_index = 0;
  zazo::RadioDefinition& r = d.radio.slots[0];

  for (const std::string& key : keys) {
    zazo::CommandMacro m;
    zazo::ParseCommandMacro(d, 0, key.c_str(), m, false);
    Check(m.count <= 128);
    zazo::ParseCommandMacro(d, 0, key.c_str(), m, true);
    Check(m.count <= 128);
    const long before = ports.data_writes;
    zazo::SendCommandMacro(d, zazo::SerialDataPort(d, 0), m);
    Check(ports.data_writes - before == m.count);
    CheckMacros(r);
  }

  zazo::LoadRadioDefinitions(d);
  CheckMacros(r);
  for (const zazo::KeyedMacro& m : zazo::kKeyedMacros) {
    zazo::SendCommandMacro(d, zazo::SerialDataPort(d, 0), r.*m.macro);
  }
  zazo::SendFrequency(d, zazo::SerialDataPort(d, 0), r.format, static_cast<std::uint32_t>(size));
  return 0;
}
