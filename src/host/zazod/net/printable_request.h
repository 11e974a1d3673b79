#ifndef ZAZO_HOST_ZAZOD_NET_PRINTABLE_REQUEST_H_
#define ZAZO_HOST_ZAZOD_NET_PRINTABLE_REQUEST_H_

#include <string>
#include <string_view>

namespace zazo::zazod {

// A request as it can go into a log line: printable ASCII as it is, other
// bytes as \xHH, at most 60 characters of it.
std::string PrintableRequest(std::string_view line);

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_NET_PRINTABLE_REQUEST_H_
