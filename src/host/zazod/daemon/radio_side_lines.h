#ifndef ZAZO_HOST_ZAZOD_DAEMON_RADIO_SIDE_LINES_H_
#define ZAZO_HOST_ZAZOD_DAEMON_RADIO_SIDE_LINES_H_

#include <cstdint>

#include "host/zazod/net/request_metrics.h"
#include "platform/profile_store.h"

namespace zazo::zazod {

// Which serial line carries each radio side, and the share of the lines'
// bytes and overruns that each side gets: a side's radio is the lowest
// slot whose Bands serve that side's byte of the bands open, as the
// driver's open chooses it, and its line the slot's Port (A or B). A line
// that carries both sides (one radio for both, or two on one line) counts
// its bytes on both.
//
// Driver thread only: Update follows each publication.
class RadioSideLines {
 public:
  // `open_bands`: the band request of the radios open now (0: closed);
  // `bytes` and `overruns`: each line's totals so far.
  void Update(std::uint16_t open_bands, ProfileStore& settings, const std::int64_t (&bytes)[2],
              const std::int64_t (&overruns)[2], RadioSideCounts* sides);

  // The line of `side` (0 receive, 1 transmit): 0 Port A, 1 Port B, -1 none.
  int line(int side) const { return line_[side]; }

 private:
  std::uint16_t bands_ = 0;
  int line_[2] = {-1, -1};
  std::int64_t bytes_[2] = {0, 0};
  std::int64_t overruns_[2] = {0, 0};
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DAEMON_RADIO_SIDE_LINES_H_
