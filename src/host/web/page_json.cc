/*
 * Turns the state of the driver and its open dialogs into the JSON texts the page receives. Each
 * public builder is a pure conversion: it reads its arguments and the driver's constants, builds a
 * json value through the small helpers in the unnamed namespace, and returns it dumped as one
 * compact string. No state is kept between calls, so a message depends only on what the caller
 * passes in. Texts held in Windows ANSI pass through AnsiToUtf8 on the way; strings that are UTF-8
 * already go in as they are.
 */
#include "host/web/page_json.h"

#include <nlohmann/json.hpp>

#include "driver/radio_definition.h"
#include "host/common/radio_band.h"
#include "host/web/ansi_text.h"
#include "platform/dialog_service.h"
#include "settings/settings.h"
#include "setup/dialog_templates.h"
#include "zazo/zazo.h"

namespace zazo::web {
namespace {

using nlohmann::json;

// A braced list whose entries are all pairs starting with a string becomes a JSON object; one
// entry of another shape would turn the whole list into an array.
json Axis(const PageStatus::SimAxisView& a) {
  return {{"angle", a.angle},
          {"heading", a.heading},
          {"turning", a.turning},
          {"trim", a.trim},
          {"moving", a.moving}};
}

json Selection(const PageStatus::Selection& s) {
  // A closed selection is sent as null, so its leftover slot, frequency and mode never reach the
  // page.
  if (!s.open) return nullptr;
  return {{"slot", s.slot}, {"frequency", s.frequency}, {"mode", s.mode}};
}

// The calibration's entries take numbers only (the wizard's degrees and the
// advanced calibration's points): a touch screen offers its digit keys.
bool IsNumberEntry(const ControlTemplate& t) {
  // The range test takes in every id from kAdvAzimDecLf to kAdvElevDegUp, both ends included, so
  // those ids must stay consecutive and free of text entries. The dialog is not checked: an edit
  // control elsewhere with an id in that range would count as numeric too.
  return t.kind == ControlKind::kEdit &&
         (t.id == kCalibEntry || (t.id >= kAdvAzimDecLf && t.id <= kAdvElevDegUp));
}

json Control(const WebControl& c) {
  // The fixed part (id, geometry, flags) comes from the template and the live part from the
  // control; source must not be null here.
  const ControlTemplate& t = *c.source;
  // A control without an id gets null rather than the kNoControlId number. The class falls back to
  // an empty string because a JSON string cannot be built from a null char pointer.
  json j = {{"id", t.id == kNoControlId ? json(nullptr) : json(t.id)},
            {"window", c.window},
            {"kind", ControlKindName(t.kind)},
            {"class", t.window_class != nullptr ? t.window_class : ""},
            {"text", AnsiToUtf8(c.text)},
            {"revision", c.revision},
            {"x", t.x},
            {"y", t.y},
            {"cx", t.cx},
            {"cy", t.cy},
            {"tabstop", (t.flags & kTabStop) != 0},
            {"numeric", IsNumberEntry(t)},
            {"visible", c.visible},
            {"check", c.check}};
  // Only drop-down lists carry entries and selection; for other kinds the two keys are absent, not
  // empty.
  if (t.kind == ControlKind::kDropDownList) {
    json entries = json::array();
    for (const auto& e : c.entries) entries.push_back(AnsiToUtf8(e));
    j["entries"] = std::move(entries);
    j["selection"] = c.selection;
  }
  return j;
}

}  // namespace

const char* ControlKindName(ControlKind kind) {
  // There is no default case, so a compiler that checks switches over enums can point out a kind
  // added without a name.
  switch (kind) {
    case ControlKind::kPushButton:
      return "push";
    case ControlKind::kDefaultPushButton:
      return "default";
    case ControlKind::kRadioButton:
      return "radio";
    case ControlKind::kCheckBox:
      return "check";
    case ControlKind::kGroupFrame:
      return "group";
    case ControlKind::kPanel:
      return "panel";
    case ControlKind::kEdit:
      return "edit";
    case ControlKind::kStaticLeft:
      return "static_left";
    case ControlKind::kStaticCenter:
      return "static_center";
    case ControlKind::kStaticRight:
      return "static_right";
    case ControlKind::kDropDownList:
      return "list";
  }
  // Reached only by a value outside the cases above; callers still get a valid string, never null.
  return "static_left";
}

std::string ConstantsJson() {
  json bands = json::array();
  for (const zazod::RadioBand& b : zazod::kRadioBands) {
    std::string_view name = b.name;
    // "144 MHz" becomes "144"; a name without that ending is kept whole.
    if (name.ends_with(" MHz")) name.remove_suffix(4);
    // The transmit bit is the receive bit moved up one byte: a bit of 4 gives receive 4 and
    // transmit 1024. The bit must stay below 256 for the result to fit a slot's 16-bit bands.
    bands.push_back({{"name", name}, {"receive", b.bit}, {"transmit", b.bit << 8}});
  }
  json modes = json::object();
  const std::pair<int, const char*> kModes[] = {{RADIO_MODE_FM, "FM"},   {RADIO_MODE_USB, "USB"},
                                                {RADIO_MODE_LSB, "LSB"}, {RADIO_MODE_CW, "CW"},
                                                {RADIO_MODE_NFM, "NFM"}, {RADIO_MODE_NCW, "NCW"}};
  // JSON object keys are strings, so the numeric codes are written in decimal.
  for (const auto& [code, name] : kModes) modes[std::to_string(code)] = name;
  // The setup dialog's port lists share their row's label ("Radio 1:")
  // with the type list before them.
  json port_lists = json::object();
  // Relies on the port lists of the slots having consecutive ids from kSetupPortList up.
  for (int slot = 0; slot < kRadioSlotCount; ++slot)
    port_lists[std::to_string(kSetupPortList + slot)] = "port";
  const json j = {{"type", "constants"},
                  {"stall_azimuth", STALL_AZIM},
                  {"stall_elevation", STALL_ELEV},
                  {"wizard_template", kDialogCalibration},
                  {"ok_id", kIdOk},
                  {"cancel_id", kIdCancel},
                  {"port_names", {kPortASection, kPortBSection}},
                  {"bands", std::move(bands)},
                  {"modes", std::move(modes)},
                  {"shared_row_names", {{std::to_string(kDialogSetup), std::move(port_lists)}}}};
  // With the replace handler, bytes that are not valid UTF-8 become the replacement character; the
  // default handler would throw instead. The other builders dump the same way.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string StatusJson(const PageStatus& s, std::string_view setup, std::string_view notice,
                       bool notice_failed) {
  // Saved and running slots go through the same conversion, so both arrays have the same shape and
  // slot order.
  auto slot_list = [](const std::array<PageStatus::Slot, 4>& list) {
    json out = json::array();
    for (const auto& slot : list) {
      out.push_back({{"name", AnsiToUtf8(slot.name)}, {"port", slot.port}, {"bands", slot.bands}});
    }
    return out;
  };
  // A target that was never set is null, which keeps it apart from a real target of 0 degrees.
  json rotor = {
      {"azimuth", s.azimuth},
      {"elevation", s.elevation},
      {"target_azimuth", s.target_azimuth ? json(*s.target_azimuth) : json(nullptr)},
      {"target_elevation", s.target_elevation ? json(*s.target_elevation) : json(nullptr)},
      {"status", s.rotor_status},
      {"tracking", s.tracking},
      {"owner", s.rotor_owner},
      {"min_azimuth", s.min_azimuth},
      {"max_azimuth", s.max_azimuth},
      {"min_elevation", s.min_elevation},
      {"max_elevation", s.max_elevation}};
  json unsaved = json::array();
  for (const auto& u : s.unsaved) {
    // These strings are not converted: the running value is UTF-8 by contract, and a second
    // conversion would garble non-ASCII letters.
    unsaved.push_back(
        {{"area", u.area}, {"setting", u.setting}, {"running", u.running}, {"saved", u.saved}});
  }
  json refusals = json::array();
  for (const auto& r : s.refusals) {
    refusals.push_back({{"server", r.server},
                        {"client", r.client},
                        {"request", r.request},
                        {"reason", r.reason},
                        {"time", r.time},
                        {"code", r.code}});
  }
  // Stays null when no simulated board runs, so its default zeros are not sent as readings.
  json sim = nullptr;
  if (s.simulated) {
    sim = {{"azimuth", Axis(s.sim_azimuth)},
           {"elevation", Axis(s.sim_elevation)},
           {"overruns", {s.sim_overruns[0], s.sim_overruns[1]}}};
  }
  const json j = {{"type", "status"},
                  {"name", ZAZO_MODULE_NAME},
                  {"description", ZAZO_MODULE_DESCRIPTION},
                  {"state", s.driver_state},
                  {"rotor", std::move(rotor)},
                  {"slots", slot_list(s.slots)},
                  {"running", slot_list(s.running)},
                  {"transmit", Selection(s.transmit)},
                  {"receive", Selection(s.receive)},
                  {"owners", {{"receive", s.receive_owner}, {"transmit", s.transmit_owner}}},
                  {"sim", std::move(sim)},
                  {"setup", setup},
                  {"notice", notice},
                  {"notice_failed", notice_failed},
                  {"unsaved", std::move(unsaved)},
                  {"refusals", std::move(refusals)}};
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string FramesJson(const std::vector<std::unique_ptr<WebFrame>>& frames, bool owner) {
  json list = json::array();
  // Other pages get an empty frames array with owner false, so no dialog text or control state is
  // sent to them.
  if (owner) {
    for (const auto& f : frames) {
      // A frame without a template is a message box: it has text and style but no controls, and
      // source must not be dereferenced.
      if (f->source == nullptr) {
        list.push_back({{"type", "message_box"},
                        {"handle", f->handle},
                        {"owner", f->owner},
                        {"caption", AnsiToUtf8(f->caption)},
                        {"text", AnsiToUtf8(f->text)},
                        {"style", f->style},
                        {"warning", (f->style & kMbIconExclamation) != 0}});
        continue;
      }
      const DialogTemplate& t = *f->source;
      json controls = json::array();
      for (const auto& c : f->controls) controls.push_back(Control(c));
      list.push_back({{"type", "dialog"},
                      {"handle", f->handle},
                      {"owner", f->owner},
                      {"template", t.id},
                      {"class", t.window_class != nullptr ? t.window_class : ""},
                      {"caption", AnsiToUtf8(f->caption)},
                      {"font", t.font_name != nullptr ? t.font_name : ""},
                      {"points", t.font_points},
                      {"x", t.x},
                      {"y", t.y},
                      {"cx", t.cx},
                      {"cy", t.cy},
                      {"ended", f->ended},
                      {"controls", std::move(controls)}});
    }
  }
  const json j = {{"type", "dialogs"}, {"owner", owner}, {"frames", std::move(list)}};
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string ErrorJson(std::string_view reason) {
  const json j = {{"type", "error"}, {"reason", reason}};
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace zazo::web
