/*
 * Turns one text frame from the page into a typed event, or into a short reason why it was
 * refused. ParseClientMessage parses the JSON, takes the optional token, then picks a branch by
 * the "type" string, and each branch fills its event through the Reader's field methods. A failing
 * field method leaves its reason in the Reader and returns false, and that reason becomes the
 * ParseError. Keys that no branch asks for are ignored.
 */
#include "host/web/client_message.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace zazo::web {
namespace {

using nlohmann::json;

// Field readers: each either fills `out` or names what was wrong.
struct Reader {
  // Held by reference, so the parsed JSON must outlive the Reader.
  const json& object;
  std::string error;

  template <typename T>
  bool Int(const char* key, T& out, std::int64_t lo, std::int64_t hi) {
    const auto it = object.find(key);
    if (it == object.end()) return Fail(std::string("missing \"") + key + "\"");
    // A number written with a fraction, such as 1.0, is held as floating point and refused here,
    // even when its value is whole.
    if (!it->is_number_integer()) return Fail(std::string("\"") + key + "\" must be an integer");
    // An unsigned value above int64's range fails the range check too.
    if (it->is_number_unsigned() &&
        it->get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      // Without this check 18446744073709551615 would wrap to -1 in the conversion below and pass
      // as a "select" index, whose lower limit is -1.
      return Fail(std::string("\"") + key + "\" out of range");
    }
    const std::int64_t v = it->get<std::int64_t>();
    if (v < lo || v > hi) return Fail(std::string("\"") + key + "\" out of range");
    // The cast does not check for narrowing: the caller's lo and hi must fit T, as -20..20 fits
    // the int8 step.
    out = static_cast<T>(v);
    return true;
  }
  bool Bool(const char* key, bool& out, bool fallback) {
    const auto it = object.find(key);
    if (it == object.end()) {
      out = fallback;
      return true;
    }
    if (!it->is_boolean()) return Fail(std::string("\"") + key + "\" must be true or false");
    out = it->get<bool>();
    return true;
  }
  bool String(const char* key, std::string& out, std::size_t max) {
    const auto it = object.find(key);
    if (it == object.end()) return Fail(std::string("missing \"") + key + "\"");
    if (!it->is_string()) return Fail(std::string("\"") + key + "\" must be a string");
    const auto& s = it->get_ref<const std::string&>();
    // The length is counted in bytes, not characters, and a text of exactly max bytes still
    // passes.
    if (s.size() > max) return Fail(std::string("\"") + key + "\" too long");
    out = s;
    return true;
  }
  bool Axis(SimAxis& out) {
    std::string name;
    if (!String("axis", name, 16)) return false;
    if (name == "azimuth") {
      out = SimAxis::kAzimuth;
    } else if (name == "elevation") {
      out = SimAxis::kElevation;
    } else {
      return Fail("\"axis\" must be \"azimuth\" or \"elevation\"");
    }
    return true;
  }
  bool Fail(std::string why) {
    error = std::move(why);
    return false;
  }
};

}  // namespace

std::variant<ClientMessage, ParseError> ParseClientMessage(std::string_view frame) {
  // No exceptions from the parser: a discarded value marks bad JSON.
  const json j = json::parse(frame.begin(), frame.end(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return ParseError{"not JSON"};
  if (!j.is_object()) return ParseError{"not a JSON object"};
  Reader r{j, {}};

  ClientMessage m{SetupRequest{}, std::nullopt};
  // The token is only carried along here, not compared with anything; without the key it stays
  // nullopt.
  if (const auto it = j.find("token"); it != j.end()) {
    if (!it->is_string()) return ParseError{"\"token\" must be a string"};
    m.token = it->get<std::string>();
  }
  std::string type;
  if (!r.String("type", type, 32)) return ParseError{r.error};

  bool ok = false;
  if (type == "setup") {
    m.event = SetupRequest{};
    ok = true;
  } else if (type == "restore") {
    m.event = RestoreRequest{};
    ok = true;
  } else if (type == "command") {
    CommandEvent e{};
    // The && chain stops at the first bad field, so the error names that field and later ones are
    // not looked at.
    ok = r.Int("dialog", e.dialog, 1, 0xFFFF) && r.Int("id", e.id, 0, 0xFFFF) &&
         r.Bool("ctrl", e.ctrl, false);
    m.event = e;
  } else if (type == "text") {
    TextEvent e{};
    ok = r.Int("dialog", e.dialog, 1, 0xFFFF) && r.Int("id", e.id, 0, 0xFFFF) &&
         r.String("text", e.text, kMaxEditText);
    m.event = std::move(e);
  } else if (type == "select") {
    SelectEvent e{};
    ok = r.Int("dialog", e.dialog, 1, 0xFFFF) && r.Int("id", e.id, 0, 0xFFFF) &&
         r.Int("index", e.index, -1, 0x7FFF);
    m.event = e;
  } else if (type == "close") {
    CloseEvent e{};
    ok = r.Int("dialog", e.dialog, 1, 0xFFFF);
    m.event = e;
  } else if (type == "message_box") {
    MessageBoxOk e{};
    ok = r.Int("box", e.box, 1, 0xFFFF);
    m.event = e;
  } else if (type == "sim_turn") {
    SimTurn e{};
    ok = r.Axis(e.axis) && r.Int("direction", e.direction, -1, 1);
    m.event = e;
  } else if (type == "take_over") {
    m.event = TakeOver{};
    ok = true;
  } else if (type == "sim_trim") {
    SimTrim e{};
    ok = r.Axis(e.axis) && r.Int("step", e.step, -20, 20);
    m.event = e;
  } else {
    return ParseError{"unknown message type"};
  }
  // The branches store their event even when a field failed; this return keeps such a half-filled
  // event from the caller.
  if (!ok) return ParseError{r.error};
  return m;
}

}  // namespace zazo::web
