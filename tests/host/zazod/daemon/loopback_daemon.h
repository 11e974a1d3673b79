#ifndef ZAZO_TESTS_HOST_ZAZOD_DAEMON_LOOPBACK_DAEMON_H_
#define ZAZO_TESTS_HOST_ZAZOD_DAEMON_LOOPBACK_DAEMON_H_

#include <string>

#include "host/zazod/daemon/daemon_options.h"
#include "host/zazod/net/boost_asio.h"

namespace zazo::zazod {

// A daemon on the simulated board with the library under test, every server
// on a loopback port of the kernel's choosing.
inline DaemonOptions LoopbackOptions(const std::string& config_dir) {
  DaemonOptions o;
  o.config_dir = config_dir;
  o.library = ZAZO_LIBRARY_PATH;
  o.network.rotctld_port = 0;
  o.network.rigctld_port = 0;
  o.web.http_port = 0;
  return o;
}

// One request line over a blocking loopback socket, its reply up to `lines`
// newlines.
inline std::string Ask(boost::asio::ip::tcp::socket& s, const std::string& line, int lines = 1) {
  boost::asio::write(s, boost::asio::buffer(line + "\n"));
  std::string reply;
  char c = 0;
  while (lines > 0 && boost::asio::read(s, boost::asio::buffer(&c, 1)) == 1) {
    reply.push_back(c);
    if (c == '\n') --lines;
  }
  return reply;
}

}  // namespace zazo::zazod

#endif  // ZAZO_TESTS_HOST_ZAZOD_DAEMON_LOOPBACK_DAEMON_H_
