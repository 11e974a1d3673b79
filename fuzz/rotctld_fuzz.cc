// The rotctld line handler on any bytes, as a connection would deliver them.
//
// The first five bytes set what the fake driver reports (azimuth,
// elevation, stall bits), the sixth the size of each read less one; the rest
// is cut into lines by the server's own framer (checked on the way). A line
// starting with 0x01 goes to a second connection (the byte is dropped), a
// line that is exactly 0x02 closes and reopens the first one (a quit does
// the same to its connection), and a line of 0x04 and four bytes saves a new
// park position (two 16-bit values) as the setup dialogs would.
//
// Every reply must be well-formed and bounded. Every driver call must be one
// the rotor accepts: a target inside the advertised ranges (or the park
// position; a turn by hand may keep an axis at its target or where the
// fake reports it),
// tracking started only when it is not running; the service's
// idea of tracking and of the target must be the driver's. A refused
// request touches nothing; an accepted stop, park or set_pos does what it
// says.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hamlib_line_checks.h"
#include "host/common/logger.h"
#include "host/zazod/driver/inline_driver_lane.h"
#include "host/zazod/driver/rotor_service.h"
#include "host/zazod/hamlib/command_line.h"
#include "host/zazod/hamlib/rotctld_protocol.h"
#include "support/fake_driver_port.h"
#include "zazo/zazo.h"

namespace {

using zazo::testing::FakeDriverPort;

constexpr std::size_t kMaxLine = 1024;  // the server's default line limit

// Follows the driver calls made since the last look and checks each.
struct DriverModel {
  std::size_t seen = 0;
  bool tracking = false;
  std::optional<std::pair<std::intptr_t, std::intptr_t>> target;  // last sent, until a stop

  void Follow(const FakeDriverPort& driver, const zazo::zazod::RotorConfig& config) {
    for (; seen < driver.calls.size(); ++seen) {
      const FakeDriverPort::Call& c = driver.calls[seen];
      ZAZO_FUZZ_CHECK(c.entry == FakeDriverPort::Entry::kRotor);
      switch (c.message) {
        case ROTOR_GET_POSITION:
          break;
        case ROTOR_START_TRACKING:
          ZAZO_FUZZ_CHECK(!tracking);
          tracking = true;
          break;
        case ROTOR_STOP_TRACKING:
          tracking = false;
          target.reset();
          break;
        case ROTOR_SET_TARGET: {
          const bool park = c.param1 == config.park_azim && c.param2 == config.park_elev;
          // A turn by hand (M) keeps the other axis at its target, or
          // where it stands (which the fake may report anywhere).
          const bool az_ok = (c.param1 >= config.min_az && c.param1 <= config.max_az) ||
                             c.param1 == driver.azimuth || (target && c.param1 == target->first);
          const bool el_ok = (c.param2 >= config.min_el && c.param2 <= config.max_el) ||
                             c.param2 == driver.elevation || (target && c.param2 == target->second);
          ZAZO_FUZZ_CHECK(park || (az_ok && el_ok));
          target = {c.param1, c.param2};
          break;
        }
        default:
          ZAZO_FUZZ_CHECK(false);
      }
    }
  }
};

// What one request did to the driver, given its reply: a refusal touches
// nothing; an accepted stop stops, an accepted park targets the park
// position, an accepted set_pos targets the request's angles rounded.
void CheckEffect(std::string_view line, const zazo::zazod::LineReply& reply,
                 const FakeDriverPort& driver, std::size_t before,
                 const zazo::zazod::RotorConfig& config) {
  const std::vector<FakeDriverPort::Call> calls(driver.calls.begin() + before, driver.calls.end());
  if (reply.code != 0) {
    ZAZO_FUZZ_CHECK(calls.empty());
    return;
  }
  const zazo::zazod::CommandLine cl = zazo::zazod::SplitCommandLine(line);
  auto is = [&](char short_name, std::string_view long_name) {
    return cl.long_form ? cl.name == long_name : cl.name.size() == 1 && cl.name[0] == short_name;
  };
  if (is('S', "stop")) {
    ZAZO_FUZZ_CHECK(!calls.empty() && calls.back() == FakeDriverPort::Rotor(ROTOR_STOP_TRACKING));
  } else if (is('K', "park")) {
    ZAZO_FUZZ_CHECK(!calls.empty() &&
                    calls.back() == FakeDriverPort::Rotor(ROTOR_SET_TARGET, config.park_azim,
                                                          config.park_elev));
  } else if (is('P', "set_pos")) {
    ZAZO_FUZZ_CHECK(cl.args.size() == 2);
    // A decimal comma is a point.
    auto number = [](std::string_view arg) {
      std::string text(arg);
      if (const std::size_t comma = text.find(','); comma != std::string::npos) text[comma] = '.';
      return std::strtod(text.c_str(), nullptr);
    };
    const double az = number(cl.args[0]);
    const double el = number(cl.args[1]);
    ZAZO_FUZZ_CHECK(!calls.empty() &&
                    calls.back() ==
                        FakeDriverPort::Rotor(ROTOR_SET_TARGET, std::lround(az), std::lround(el)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  FakeDriverPort driver;
  std::size_t chunk = 4096;
  if (input.size() >= 6) {
    driver.azimuth = static_cast<std::int16_t>(data[0] | data[1] << 8);
    driver.elevation = static_cast<std::int16_t>(data[2] | data[3] << 8);
    driver.status =
        static_cast<std::uint16_t>((data[4] & 1 ? STALL_AZIM : 0) | (data[4] & 2 ? STALL_ELEV : 0));
    chunk = 1 + data[5];
    input.remove_prefix(6);
  }
  zazo::zazod::RotorConfig config;
  zazo::zazod::MemoryLogger log;
  zazo::zazod::RotorService rotor(driver, config, log);
  zazo::zazod::InlineDriverLane lane({&rotor, nullptr, nullptr});
  // The park position as the setup dialogs last saved it.
  zazo::zazod::RotorConfig saved;
  rotor.set_park_reader([&saved](zazo::zazod::RotorConfig& c) {
    c.park_azim = saved.park_azim;
    c.park_elev = saved.park_elev;
  });
  DriverModel model;
  zazo::zazod::SessionId next_id = 1;
  auto first = std::make_unique<zazo::zazod::RotctldSession>(lane, rotor, next_id++);
  auto second = std::make_unique<zazo::zazod::RotctldSession>(lane, rotor, next_id++);

  for (const std::string& framed : zazo::fuzz::FrameLines(input, chunk, kMaxLine)) {
    std::string_view line = framed;
    if (line == "\x02") {
      first.reset();
      model.Follow(driver, rotor.config());
      first = std::make_unique<zazo::zazod::RotctldSession>(lane, rotor, next_id++);
      continue;
    }
    if (line.size() == 5 && line.front() == '\x04') {
      const auto* b = reinterpret_cast<const std::uint8_t*>(line.data());
      saved.park_azim = static_cast<std::int16_t>(b[1] | b[2] << 8);
      saved.park_elev = static_cast<std::int16_t>(b[3] | b[4] << 8);
      continue;
    }
    std::unique_ptr<zazo::zazod::RotctldSession>* session = &first;
    if (!line.empty() && line.front() == '\x01') {
      line.remove_prefix(1);
      session = &second;
    }
    const std::size_t before = driver.calls.size();
    const zazo::zazod::LineReply reply = (*session)->HandleLine(line);
    zazo::fuzz::CheckReplyShape(line, reply);
    CheckEffect(line, reply, driver, before, rotor.config());
    if (reply.close) {
      // As the server does: the connection goes, and a client comes back.
      session->reset();
      *session = std::make_unique<zazo::zazod::RotctldSession>(lane, rotor, next_id++);
    }
    model.Follow(driver, rotor.config());
    ZAZO_FUZZ_CHECK(model.tracking == rotor.tracking());
    const std::optional<zazo::zazod::RotorService::Target> target = rotor.target();
    ZAZO_FUZZ_CHECK(target.has_value() == model.target.has_value());
    if (target) {
      const std::pair<std::intptr_t, std::intptr_t> sent(target->azimuth, target->elevation);
      ZAZO_FUZZ_CHECK(model.target == sent);
    }
    zazo::fuzz::CheckLog(log);
  }
  first.reset();
  second.reset();
  model.Follow(driver, rotor.config());
  ZAZO_FUZZ_CHECK(!rotor.tracking());
  return 0;
}
