#ifndef ZAZO_HOST_ZAZOD_SERIAL_SERIAL_COMMAND_SETS_H_
#define ZAZO_HOST_ZAZOD_SERIAL_SERIAL_COMMAND_SETS_H_

#include <span>
#include <string_view>

#include "host/zazod/serial/serial_command_set.h"

namespace zazo::zazod {

// Every serial rotor command set zazod serves, in the order --help lists
// them: the one place the sets are named. Each row is defined beside its
// set.
std::span<const SerialCommandSetKind* const> SerialCommandSets();

// The set served with --`option`; null when none is.
const SerialCommandSetKind* FindSerialCommandSet(std::string_view option);

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_SERIAL_SERIAL_COMMAND_SETS_H_
