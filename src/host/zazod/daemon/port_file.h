#ifndef ZAZO_HOST_ZAZOD_DAEMON_PORT_FILE_H_
#define ZAZO_HOST_ZAZOD_DAEMON_PORT_FILE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/status.h"

namespace zazo::zazod {

// The ports zazod listens on, by server name ("rotctld", "rigctld", "http"),
// in the order they were opened.
using ListeningPorts = std::vector<std::pair<std::string, std::uint16_t>>;

// "rotctld=4533\nrigctld=4532\nhttp=8073\n": one name=port line per server.
std::string FormatPortFile(const ListeningPorts& ports);

// Writes FormatPortFile(ports) to `path` atomically: a temporary file beside
// it, flushed, then renamed over it. A reader (a test, a script that started
// zazod with port 0) sees no file or the whole of it, never a part. On
// failure nothing is left at `path` or beside it.
Status WritePortFile(const std::string& path, const ListeningPorts& ports);

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DAEMON_PORT_FILE_H_
