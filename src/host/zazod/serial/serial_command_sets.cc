#include "host/zazod/serial/serial_command_sets.h"

#include "host/zazod/serial/easycomm_protocol.h"
#include "host/zazod/serial/gs232_protocol.h"

namespace zazo::zazod {
namespace {

// A new set: its row here, defined in its own file.
const SerialCommandSetKind* const kSets[] = {
    &kGs232CommandSetKind,
    &kEasycommCommandSetKind,
};

}  // namespace

std::span<const SerialCommandSetKind* const> SerialCommandSets() { return kSets; }

const SerialCommandSetKind* FindSerialCommandSet(std::string_view option) {
  for (const SerialCommandSetKind* set : kSets) {
    if (set->option == option) return set;
  }
  return nullptr;
}

}  // namespace zazo::zazod
