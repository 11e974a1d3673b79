#ifndef ZAZO_HOST_COMMON_VERSION_H_
#define ZAZO_HOST_COMMON_VERSION_H_

namespace zazo {

// The project's version, plus `git describe` when built from a checkout:
// "0.1.0" or "0.1.0 (git 27f838c-dirty)". What --version prints.
const char* VersionText();

}  // namespace zazo

#endif  // ZAZO_HOST_COMMON_VERSION_H_
