#ifndef ZAZO_HOST_WEB_CLIENT_MESSAGE_H_
#define ZAZO_HOST_WEB_CLIENT_MESSAGE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zazo::web {

// The messages the page sends over its WebSocket, one JSON object per text
// frame, each with a "type" and, when the server has a token, a "token":
//
//   {"type":"setup"}                                     press Setup
//   {"type":"restore"}          load the driver again from zlmdrv.ini
//   {"type":"command","dialog":H,"id":N,"ctrl":B}   a button was pressed
//        (ctrl: whether the Ctrl key was down; optional, false)
//   {"type":"text","dialog":H,"id":N,"text":"..."}      an edit's new text
//   {"type":"select","dialog":H,"id":N,"index":I}       a list's new selection
//   {"type":"close","dialog":H}                         the frame's close box
//   {"type":"message_box","box":H}                      a message box's OK
//   {"type":"sim_turn","axis":"azimuth"|"elevation","direction":-1|0|1}
//        the simulated controller's turn buttons (0 releases)
//   {"type":"take_over"}  end the owners' hold on the rotor and radio sides
//   {"type":"sim_trim","axis":"azimuth"|"elevation","step":S}
//        nudge that axis's output voltage trim by S (-20..20)
//
// Anything else (bad JSON, unknown type, missing or mistyped field, values
// out of range) is a ParseError with a short reason for the error reply.

struct SetupRequest {};
struct RestoreRequest {};
// The notification codes are not the page's to choose: the service gives
// each kind of event the code its control sends (kBnClicked, kEnChange,
// kCbnSelChange).
struct CommandEvent {
  std::uint16_t dialog;
  std::uint16_t id;
  bool ctrl;
};
struct TextEvent {
  std::uint16_t dialog;
  std::uint16_t id;
  std::string text;  // UTF-8 as sent
};
struct SelectEvent {
  std::uint16_t dialog;
  std::uint16_t id;
  std::int16_t index;
};
struct CloseEvent {
  std::uint16_t dialog;
};
struct MessageBoxOk {
  std::uint16_t box;
};
enum class SimAxis : std::uint8_t { kAzimuth, kElevation };
struct SimTurn {
  SimAxis axis;
  std::int8_t direction;  // -1 left/down, 0 stop, +1 right/up
};
struct SimTrim {
  SimAxis axis;
  std::int8_t step;
};
struct TakeOver {};

using ClientEvent = std::variant<SetupRequest, CommandEvent, TextEvent, SelectEvent, CloseEvent,
                                 MessageBoxOk, SimTurn, SimTrim, RestoreRequest, TakeOver>;

struct ClientMessage {
  ClientEvent event;
  std::optional<std::string> token;
};

struct ParseError {
  std::string reason;
};

// Longest text a "text" message may carry (bytes of UTF-8); edits are short.
inline constexpr std::size_t kMaxEditText = 1024;

std::variant<ClientMessage, ParseError> ParseClientMessage(std::string_view frame);

}  // namespace zazo::web

#endif  // ZAZO_HOST_WEB_CLIENT_MESSAGE_H_
