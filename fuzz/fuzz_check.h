#ifndef ZAZO_FUZZ_FUZZ_CHECK_H_
#define ZAZO_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

// A property of the fuzz targets: when it fails, says which one before
// aborting, so the finding names itself in the fuzzer's log.
#define ZAZO_FUZZ_CHECK(cond)                                                            \
  do {                                                                                   \
    if (!(cond)) {                                                                       \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);      \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

#endif  // ZAZO_FUZZ_FUZZ_CHECK_H_
