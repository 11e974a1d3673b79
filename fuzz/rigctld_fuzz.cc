// The rigctld line handler on any bytes, as a connection would deliver them.
//
// The first byte says whether the fake driver refuses RADIO_OPEN (bit 0)
// and, in its other bits, the size of each read less one; a line that is
// exactly 0x03 flips the refusal. The rest is cut into lines by the
// server's own framer (checked on the way).
//
// Every reply must be well-formed and bounded. Every driver call must be one
// the radios accept: a band request of one receive and one transmit band,
// frequencies and modes only while the radios are open and inside the bands
// opened, known mode codes, a close only of open radios. The service's idea
// of the open bands must be the driver's, and open radios without split
// carry the frequency the service reports. A request refused as invalid,
// unknown or not available sends nothing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "hamlib_line_checks.h"
#include "host/common/logger.h"
#include "host/common/radio_band.h"
#include "host/zazod/driver/inline_driver_lane.h"
#include "host/zazod/driver/radio_service.h"
#include "host/zazod/hamlib/rigctld_protocol.h"
#include "support/fake_driver_port.h"
#include "zazo/zazo.h"

namespace {

using zazo::testing::FakeDriverPort;

constexpr std::size_t kMaxLine = 1024;  // the server's default line limit

// The band bit of a frequency, or 0 outside every band.
std::uint16_t BandBit(std::intptr_t hz) {
  for (const zazo::zazod::RadioBand& b : zazo::zazod::kRadioBands) {
    if (hz >= static_cast<std::intptr_t>(b.low_hz) && hz <= static_cast<std::intptr_t>(b.high_hz)) {
      return b.bit;
    }
  }
  return 0;
}

bool OneBit(unsigned v) { return v != 0 && (v & (v - 1)) == 0; }

bool IsModeCode(std::intptr_t code) {
  return code == 0 || code == RADIO_MODE_FM || code == RADIO_MODE_USB || code == RADIO_MODE_LSB ||
         code == RADIO_MODE_CW || code == RADIO_MODE_NFM || code == RADIO_MODE_NCW;
}

// Follows the driver calls made since the last look and checks each.
struct DriverModel {
  std::size_t seen = 0;
  std::uint16_t open_bands = 0;  // 0: closed
  // The frequencies last sent since the radios were opened.
  std::optional<std::pair<std::intptr_t, std::intptr_t>> frequencies;

  void Follow(const FakeDriverPort& driver) {
    for (; seen < driver.calls.size(); ++seen) {
      const FakeDriverPort::Call& c = driver.calls[seen];
      ZAZO_FUZZ_CHECK(c.entry == FakeDriverPort::Entry::kRadio);
      switch (c.message) {
        case RADIO_OPEN:
          ZAZO_FUZZ_CHECK((c.band_request & ~0x0F0Fu) == 0 && OneBit(c.band_request & 0x0Fu) &&
                          OneBit(c.band_request & 0x0F00u));
          // The fake answers every call of one line alike.
          open_bands = driver.open_result == ZAZO_RESULT_OK ? c.band_request : 0;
          frequencies.reset();
          break;
        case RADIO_SET_FREQUENCY:
          ZAZO_FUZZ_CHECK(open_bands != 0);
          ZAZO_FUZZ_CHECK(BandBit(c.param1) == (open_bands & 0x0F));
          ZAZO_FUZZ_CHECK(BandBit(c.param2) << 8 == (open_bands & 0x0F00));
          frequencies = {c.param1, c.param2};
          break;
        case RADIO_SET_MODE:
          ZAZO_FUZZ_CHECK(open_bands != 0);
          ZAZO_FUZZ_CHECK(IsModeCode(c.param1) && IsModeCode(c.param2));
          ZAZO_FUZZ_CHECK(c.param1 != 0 || c.param2 != 0);
          break;
        case RADIO_CLOSE:
          ZAZO_FUZZ_CHECK(open_bands != 0);
          open_bands = 0;
          break;
        default:
          ZAZO_FUZZ_CHECK(false);
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  FakeDriverPort driver;
  std::size_t chunk = 4096;
  if (!input.empty()) {
    driver.open_result = (data[0] & 1) ? ZAZO_RESULT_BAD_DEVICE : ZAZO_RESULT_OK;
    chunk = 1 + (data[0] >> 1);
    input.remove_prefix(1);
  }
  zazo::zazod::MemoryLogger log;
  zazo::zazod::RadioService radio(driver, log);
  zazo::zazod::InlineDriverLane lane({nullptr, &radio, nullptr});
  DriverModel model;
  auto session = std::make_unique<zazo::zazod::RigctldSession>(lane, radio, log);

  for (const std::string& framed : zazo::fuzz::FrameLines(input, chunk, kMaxLine)) {
    const std::string_view line = framed;
    if (line == "\x03") {
      driver.open_result =
          driver.open_result == ZAZO_RESULT_OK ? ZAZO_RESULT_BAD_DEVICE : ZAZO_RESULT_OK;
      continue;
    }
    const std::size_t before = driver.calls.size();
    const zazo::zazod::LineReply reply = session->HandleLine(line);
    zazo::fuzz::CheckReplyShape(line, reply);
    if (reply.code != 0 && reply.code != zazo::zazod::kRigErjcted) {
      // Refused before anything was sent (only a refused open is after one).
      ZAZO_FUZZ_CHECK(driver.calls.size() == before);
    }
    if (reply.close) {
      // As the server does: the connection goes, and a client comes back.
      session = std::make_unique<zazo::zazod::RigctldSession>(lane, radio, log);
    }
    model.Follow(driver);
    ZAZO_FUZZ_CHECK(model.open_bands == radio.open_bands());
    if (model.open_bands != 0 && !radio.split()) {
      // Open radios are tuned to what the service reports to its clients.
      // (With split on, an F waits for the first I, as RadioService says.)
      const std::intptr_t hz = radio.main_frequency();
      ZAZO_FUZZ_CHECK(model.frequencies == std::make_pair(hz, hz));
    }
    zazo::fuzz::CheckLog(log);
  }
  return 0;
}
