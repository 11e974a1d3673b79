/*
 * Renders the listening ports as name=port lines and puts them in a file in one atomic write,
 * marking a failure's message as the port file's.
 */
#include "host/zazod/daemon/port_file.h"

#include "host/common/atomic_file.h"

namespace zazo::zazod {

std::string FormatPortFile(const ListeningPorts& ports) {
  std::string text;
  for (const auto& [name, port] : ports) text += name + "=" + std::to_string(port) + "\n";
  return text;
}

Status WritePortFile(const std::string& path, const ListeningPorts& ports) {
  Status s = WriteFileAtomically(path, FormatPortFile(ports));
  if (!s.ok()) return Status::Error("port file: " + s.message());
  return s;
}

}  // namespace zazo::zazod
