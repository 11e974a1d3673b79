// The page's WebSocket messages on any bytes: ParseClientMessage never
// throws or crashes, refuses with a reason, and what it accepts is inside
// the documented ranges and survives a round trip: the event written back
// as a message parses to the same event.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "fuzz_check.h"
#include "host/web/client_message.h"

namespace {

using nlohmann::json;
using namespace zazo::web;

// Turns each input into one frame, parses it, and for an accepted message writes it out as JSON,
// parses that text again and compares the two results. Write does two jobs in one visit: it checks
// the ranges of the event's fields and builds the JSON, so a value out of range aborts before the
// second parse. SameEvent then compares the events field by field, and the token is compared apart
// from them. A refused frame ends early, with only its reason checked. No state is kept from one
// input to the next.
const char* AxisName(SimAxis axis) { return axis == SimAxis::kAzimuth ? "azimuth" : "elevation"; }

// The message that carries `m`, written independently of the parser.
json Write(const ClientMessage& m) {
  // The lambda names json as its return type because the branches return braced lists, which have
  // no type to deduce; a list of pairs that start with a string becomes a JSON object.
  json j = std::visit(
      [](const auto& e) -> json {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, SetupRequest>) {
          return {{"type", "setup"}};
        } else if constexpr (std::is_same_v<T, RestoreRequest>) {
          return {{"type", "restore"}};
        } else if constexpr (std::is_same_v<T, TakeOver>) {
          return {{"type", "take_over"}};
        } else if constexpr (std::is_same_v<T, CommandEvent>) {
          ZAZO_FUZZ_CHECK(e.dialog >= 1);
          return {{"type", "command"}, {"dialog", e.dialog}, {"id", e.id}, {"ctrl", e.ctrl}};
        } else if constexpr (std::is_same_v<T, TextEvent>) {
          ZAZO_FUZZ_CHECK(e.dialog >= 1 && e.text.size() <= kMaxEditText);
          return {{"type", "text"}, {"dialog", e.dialog}, {"id", e.id}, {"text", e.text}};
        } else if constexpr (std::is_same_v<T, SelectEvent>) {
          // -1 is the lowest index let through; no upper bound is checked here.
          ZAZO_FUZZ_CHECK(e.dialog >= 1 && e.index >= -1);
          return {{"type", "select"}, {"dialog", e.dialog}, {"id", e.id}, {"index", e.index}};
        } else if constexpr (std::is_same_v<T, CloseEvent>) {
          ZAZO_FUZZ_CHECK(e.dialog >= 1);
          return {{"type", "close"}, {"dialog", e.dialog}};
        } else if constexpr (std::is_same_v<T, MessageBoxOk>) {
          ZAZO_FUZZ_CHECK(e.box >= 1);
          return {{"type", "message_box"}, {"box", e.box}};
        } else if constexpr (std::is_same_v<T, SimTurn>) {
          ZAZO_FUZZ_CHECK(e.direction >= -1 && e.direction <= 1);
          return {{"type", "sim_turn"}, {"axis", AxisName(e.axis)}, {"direction", e.direction}};
        } else {
          // An event type added to the variant without its own branch above stops the build here,
          // rather than being written as a trim.
          static_assert(std::is_same_v<T, SimTrim>);
          // Both ends are included: a step of -20 is written out, while 21 aborts here.
          ZAZO_FUZZ_CHECK(e.step >= -20 && e.step <= 20);
          return {{"type", "sim_trim"}, {"axis", AxisName(e.axis)}, {"step", e.step}};
        }
      },
      m.event);
  // The key is left out when there is no token, so a missing token and an empty one stay different
  // in the text.
  if (m.token) j["token"] = *m.token;
  return j;
}

bool SameEvent(const ClientEvent& a, const ClientEvent& b) {
  // Must come first: std::get below throws when b holds another alternative than a.
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(b);
        // These carry no compared fields, so the equal index already settles it.
        if constexpr (std::is_same_v<T, SetupRequest> || std::is_same_v<T, RestoreRequest> ||
                      std::is_same_v<T, TakeOver>) {
          return true;
        } else if constexpr (std::is_same_v<T, CommandEvent>) {
          return x.dialog == y.dialog && x.id == y.id && x.ctrl == y.ctrl;
        } else if constexpr (std::is_same_v<T, TextEvent>) {
          return x.dialog == y.dialog && x.id == y.id && x.text == y.text;
        } else if constexpr (std::is_same_v<T, SelectEvent>) {
          return x.dialog == y.dialog && x.id == y.id && x.index == y.index;
        } else if constexpr (std::is_same_v<T, CloseEvent>) {
          return x.dialog == y.dialog;
        } else if constexpr (std::is_same_v<T, MessageBoxOk>) {
          return x.box == y.box;
        } else if constexpr (std::is_same_v<T, SimTurn>) {
          return x.axis == y.axis && x.direction == y.direction;
        } else {
          return x.axis == y.axis && x.step == y.step;
        }
      },
      a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view frame(reinterpret_cast<const char*>(data), size);
  const auto parsed = ParseClientMessage(frame);
  // A refusal needs a reason of 1 to 128 bytes, and nothing is left to write back.
  if (const auto* error = std::get_if<ParseError>(&parsed)) {
    ZAZO_FUZZ_CHECK(!error->reason.empty() && error->reason.size() <= 128);
    return 0;
  }
  const ClientMessage& m = std::get<ClientMessage>(parsed);
  // dump() throws on invalid UTF-8: texts and tokens the parser accepts
  // must be valid, since the dialogs show them and the page gets them back.
  const std::string again = Write(m).dump();
  const auto reparsed = ParseClientMessage(again);
  const auto* back = std::get_if<ClientMessage>(&reparsed);
  // Checked before the lines below dereference it; null means the parser refused the rewritten
  // message.
  ZAZO_FUZZ_CHECK(back != nullptr);
  ZAZO_FUZZ_CHECK(SameEvent(m.event, back->event));
  // Compares presence as well as text: a missing token equals only a missing one, not an empty
  // string.
  ZAZO_FUZZ_CHECK(m.token == back->token);
  return 0;
}
