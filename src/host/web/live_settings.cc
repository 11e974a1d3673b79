/*
 * Follows the settings the running driver holds by watching the dialogs' controls, and compares
 * them with the settings file. Load sets the starting point; then each event is bracketed by
 * BeforeEvent, which copies the controls the dialog is about to act on, and AfterEvent, which
 * works out from the dialog's new state whether those values were stored. ReadSavedSettings gives
 * the file's side, and UnsavedChoices lists where the two sides part, with DescribeChoices turning
 * that list into one sentence part. The calibration points travel as eight values in one fixed
 * order that several tables here share.
 */
#include "host/web/live_settings.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <variant>

#include "driver/driver.h"
#include "host/web/ansi_text.h"
#include "platform/dialog_rules.h"
#include "settings/settings.h"
#include "setup/calibration_texts.h"
#include "setup/dialog_templates.h"
#include "zazo/zazo.h"

namespace zazo::web {
namespace {

// Indices into SettingsView::calibration (kCalibrationPointKeys' order).
enum PointIndex {
  // Degrees stand at even indices and readings at odd ones; UnsavedChoices relies on that to
  // decide where a degree sign belongs. ReadSavedSettings and kPointNames must keep the same
  // order.
  kAzimDegLf,
  kAzimDecLf,
  kAzimDegRt,
  kAzimDecRt,
  kElevDegDn,
  kElevDecDn,
  kElevDegUp,
  kElevDecUp
};

// The advanced dialog's fields, from 5001 on, and the point each holds.
constexpr int kAdvancedFieldPoint[8] = {kAzimDecLf, kAzimDegLf, kAzimDecRt, kAzimDegRt,
                                        kElevDecDn, kElevDegDn, kElevDecUp, kElevDegUp};

constexpr const char* kPointNames[8] = {
    "Azimuth left end, degrees",  "Azimuth left end, reading",   "Azimuth right end, degrees",
    "Azimuth right end, reading", "Elevation down end, degrees", "Elevation down end, reading",
    "Elevation up end, degrees",  "Elevation up end, reading"};

// Indexed by a baud button's distance from the first one, so the second button gives 1200.
constexpr std::int16_t kBaudTable[5] = {300, 1200, 2400, 4800, 9600};

std::string TextOf(const WebFrame& frame, std::uint16_t id) {
  const WebControl* c = frame.Control(id);
  return c != nullptr ? c->text : std::string();
}

// A missing control or a text that is no number counts as 0.
std::int16_t IntOf(const WebFrame& frame, std::uint16_t id) {
  return ParseDialogInt(TextOf(frame, id).c_str()).value_or(0);
}

// The wizard's step, told by the text it shows: the resource number, with
// the Left/Down variant's offset. 0 when the text is none of them.
std::uint16_t StepShown(const WebFrame& frame) {
  const std::string shown = TextOf(frame, kCalibText);
  for (const RawResource& r : kCalibrationTexts) {
    // The wizard shows a text up to its first zero, one byte short of a
    // text that fills its resource.
    const std::size_t limit = r.size > 0 ? r.size - 1 : 0;
    // With a size of 5 and no zero among the data, 4 bytes are compared; with a zero after 2
    // bytes, 2 are.
    const std::size_t length = strnlen(r.data, limit);
    if (shown.size() == length && std::memcmp(shown.data(), r.data, length) == 0) return r.id;
  }
  return 0;
}

std::string Number(int value) { return std::to_string(value); }

std::string Hex3(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%03X", value);
  return text;
}

// A port number other than 0 and 1 is shown as it is, so that an odd value from the file stays
// visible.
std::string PortName(std::int16_t port) {
  return port == 0 ? "Port A" : port == 1 ? "Port B" : "port " + Number(port);
}

// Reads the low four bits only, so a caller must first shift a transmit mask down. Bits 0 and 2
// set (value 5) give "144, 1200 MHz", and no named bit gives "none".
std::string BandNames(unsigned bits) {
  static constexpr const char* kNames[4] = {"144", "430", "1200", "2400"};
  std::string out;
  for (unsigned i = 0; i < 4; ++i) {
    if ((bits & (1u << i)) == 0) continue;
    if (!out.empty()) out += ", ";
    out += kNames[i];
  }
  return out.empty() ? "none" : out + " MHz";
}

}  // namespace

// Starts a fresh view, which clears the read and taken marks of all points. The list of saves is
// left alone: BeginSetup clears that, so a driver reload in the middle of a setup does not lose
// it.
void LiveSettings::Load(const SettingsView& loaded) {
  view_ = View{};
  view_.settings = loaded;
  for (std::size_t i = 0; i < 8; ++i) view_.points[i].value = loaded.calibration[i];
}

// Writes the value in both places, the point and settings.calibration, because View promises that
// they agree and the wizard's full-turn step reads the latter back.
void LiveSettings::Take(int point, std::int16_t value, bool read) {
  auto& p = view_.points[static_cast<std::size_t>(point)];
  p = Point{value, read, true};
  view_.settings.calibration[static_cast<std::size_t>(point)] = value;
}

// A dialog confirmed twice in one setup is listed once, at its first place, which keeps the notice
// short.
void LiveSettings::SavedBy(std::string what) {
  for (const auto& s : saved_by_) {
    if (s == what) return;
  }
  saved_by_.push_back(std::move(what));
}

// Must run before the event is delivered, since the dialog may change its controls or end while
// handling it. Only a command needs the controls' contents; for other events the frame and
// template are noted and the rest stays empty.
LiveSettings::Delivery LiveSettings::BeforeEvent(const WebDialogs& dialogs,
                                                 const ClientEvent& event) const {
  Delivery d;
  if (dialogs.frames().empty() || dialogs.frames().back()->source == nullptr) return d;
  // The last frame is taken as the one the event is for; AfterEvent finds it again by handle, as
  // other dialogs may have come and gone by then.
  const WebFrame& top = *dialogs.frames().back();
  d.frame = top.handle;
  d.template_id = top.source->id;
  if (!std::holds_alternative<CommandEvent>(event)) return d;
  if (d.template_id == kDialogCalibration) {
    d.step = StepShown(top);
    d.entry = IntOf(top, kCalibEntry);
    d.readout[0] = IntOf(top, kCalibAzimReadout);
    d.readout[1] = IntOf(top, kCalibElevReadout);
  } else if (d.template_id == kDialogSetup) {
    for (std::uint16_t id : {kSetupPortAddress, kSetupAzimSkew, kSetupElevSkew}) {
      d.texts.push_back(TextOf(top, id));
    }
  } else if (d.template_id == kDialogAdvancedCalibration) {
    for (std::uint16_t i = 0; i < 8; ++i) {
      // Text i belongs to the point in kAdvancedFieldPoint[i], so the field ids must stay
      // consecutive.
      d.texts.push_back(TextOf(top, static_cast<std::uint16_t>(kAdvAzimDecLf + i)));
    }
  }
  return d;
}

void LiveSettings::AfterEvent(const WebDialogs& dialogs, const Delivery& delivery,
                              const ClientEvent& event) {
  const auto* command = std::get_if<CommandEvent>(&event);
  if (command == nullptr) return;
  // The frame can still be found after its dialog has ended, and its result then tells OK from
  // other endings. If it is gone, nothing is taken.
  const WebFrame* frame = dialogs.Frame(delivery.frame);
  if (frame == nullptr) return;
  const bool ended_ok = frame->ended && frame->result == kIdOk;
  const std::uint16_t id = command->id;

  switch (delivery.template_id) {
    case kDialogPortSetup: {
      for (int port = 0; port < 2; ++port) {
        const int offset = port * kPortBOffset;
        SettingsView::Line& line = view_.settings.serial[static_cast<std::size_t>(port)];
        // Port B's buttons repeat port A's ids at a fixed distance. Taking the offset away lets
        // one set of ranges serve both ports.
        const int k = id - offset;
        if (k >= kPortBaudFirst && k < kPortBaudFirst + 5)
          line.baud = kBaudTable[k - kPortBaudFirst];
        if (k >= kPortStopFirst && k < kPortStopFirst + 3) {
          // Stop and parity codes count from 1 and data bits from 5, so the fourth data button
          // gives 8.
          line.stop_code = static_cast<std::int16_t>(k - kPortStopFirst + 1);
        }
        if (k >= kPortParityFirst && k < kPortParityFirst + 3) {
          line.parity = static_cast<std::int16_t>(k - kPortParityFirst + 1);
        }
        if (k >= kPortDataFirst && k < kPortDataFirst + 4) {
          line.data_bits = static_cast<std::int16_t>(k - kPortDataFirst + 5);
        }
      }
      // The values were already taken as the buttons were pressed; OK adds only the record of the
      // save. Leaving the dialog another way does not put them back.
      if (id == kIdOk && ended_ok) SavedBy("Tuner Port Setup's OK (both ports' line settings)");
      return;
    }
    case kDialogSetup:
      // The setup dialog ends with DRVCNF_RESTART after OK.
      if (id == kIdOk && frame->ended && frame->result == DRVCNF_RESTART &&
          delivery.texts.size() == 3) {
        // Uses the texts copied before delivery, with the address cut to its first 19 characters.
        // A skew that does not parse becomes 0.
        std::string address = delivery.texts[0].substr(0, 19);
        view_.settings.port_base = ParseHex(address.c_str(), kDefaultPortBase);
        view_.settings.azim_skew = ParseDialogInt(delivery.texts[1].c_str()).value_or(0);
        view_.settings.elev_skew = ParseDialogInt(delivery.texts[2].c_str()).value_or(0);
      }
      return;
    case kDialogAdvancedCalibration:
      if (id == kIdOk && ended_ok && delivery.texts.size() == 8) {
        for (std::size_t i = 0; i < 8; ++i) {
          // All eight fields are taken, changed or not, and marked as typed rather than read. A
          // point the wizard had read before is from now on compared by its value.
          Take(kAdvancedFieldPoint[i], ParseDialogInt(delivery.texts[i].c_str()).value_or(0),
               false);
        }
        SavedBy("Advanced Rotor Calibration's OK (the calibration)");
      }
      return;
    case kDialogCalibration:
      break;
    default:
      return;
  }

  // The wizard: a step stored its points when the text moved on (a step
  // that refuses its entry stays where it was and stores nothing).
  const std::uint16_t before = delivery.step;
  // An ended wizard counts as showing no step, so the tests for a text that moved on fail when the
  // wizard was cancelled.
  const std::uint16_t after = frame->ended ? 0 : StepShown(*frame);
  const bool variant = before > kCalibStepElevSecondEnd;  // the Left or Down path
  // Both directions share the branches below: the offset is removed to get the plain step, and
  // variant remembers which end came first.
  const std::uint16_t step =
      variant ? static_cast<std::uint16_t>(before - kCalibVariantOffset) : before;
  const std::int16_t entry = delivery.entry;
  auto& cal = view_.settings.calibration;
  if (step == kCalibStepAzimFirstEnd && after != 0 && after != before) {
    if (!variant) {
      // The degrees are what the user typed, the count is the azimuth readout copied before the
      // step. This path starts at the right end, the variant at the left.
      Take(kAzimDegRt, entry, false);
      Take(kAzimDecRt, delivery.readout[0], true);
    } else {
      Take(kAzimDegLf, entry, false);
      Take(kAzimDecLf, delivery.readout[0], true);
    }
  } else if (step == kCalibStepAzimFullTurn && after == kCalibStepElevDirection) {
    if (!variant) {
      // After a full turn the other end's degrees are derived, not typed: one past the first end,
      // wrapped into 0..359. A right end of 180 gives a left end of 181, and 359 gives 0. It needs
      // the first end to have been taken already.
      int degrees = cal[kAzimDegRt] + 1;
      if (degrees > 359) degrees -= 360;
      Take(kAzimDegLf, static_cast<std::int16_t>(degrees), false);
      Take(kAzimDecLf, delivery.readout[0], true);
    } else {
      int degrees = cal[kAzimDegLf] - 1;
      // The mirror case steps one degree back, so a left end of 0 gives a right end of 359.
      if (degrees < 0) degrees += 360;
      Take(kAzimDegRt, static_cast<std::int16_t>(degrees), false);
      Take(kAzimDecRt, delivery.readout[0], true);
    }
  } else if (step == kCalibStepElevFirstEnd && after != 0 && after != before) {
    // Elevation begins with the up end, or with the down end in the variant, and takes the second
    // readout instead of the first.
    if (!variant) {
      Take(kElevDegUp, entry, false);
      Take(kElevDecUp, delivery.readout[1], true);
    } else {
      Take(kElevDegDn, entry, false);
      Take(kElevDecDn, delivery.readout[1], true);
    }
  } else if (step == kCalibStepElevSecondEnd && ended_ok) {
    if (!variant) {
      Take(kElevDegDn, entry, false);
      Take(kElevDecDn, delivery.readout[1], true);
    } else {
      Take(kElevDegUp, entry, false);
      Take(kElevDecUp, delivery.readout[1], true);
    }
  }
  // Only taken is cleared. The read mark stays because the value is still just a readout and may
  // differ from the saved count; UnsavedChoices skips a point that is read but not taken.
  if (ended_ok) {
    // The last step saved every point: the file holds what the driver
    // holds, readings included.
    for (auto& p : view_.points) p.taken = false;
    SavedBy("the calibration wizard's last step (the calibration)");
  }
}

SettingsView ReadSavedSettings(ProfileStore& profile) {
  // Read with the settings' own readers and defaults, as the driver reads
  // them at library start, into a driver record no driver uses.
  Platform services{};
  services.profile = &profile;
  auto scratch = std::make_unique<Driver>(services);
  Driver& d = *scratch;
  LoadCalibration(d);
  LoadSerialSettings(d, 'A', d.board.port_a);
  LoadSerialSettings(d, 'B', d.board.port_b);
  SettingsView v;
  v.port_base = ReadHexSetting(profile, kMainSection, "Port", kDefaultPortBase);
  v.azim_skew = ReadDecimalSetting(profile, kMainSection, "AzimSkew", 0);
  v.elev_skew = ReadDecimalSetting(profile, kMainSection, "ElevSkew", 0);
  const SerialSettings* lines[2] = {&d.board.port_a, &d.board.port_b};
  for (std::size_t i = 0; i < 2; ++i) {
    // Filled by position, so this order must match the members of SettingsView::Line. The values
    // are copied, as the scratch driver goes away on return.
    v.serial[i] = {lines[i]->Baud, lines[i]->Parity, lines[i]->DataBits, lines[i]->StopCode};
  }
  const Calibration& c = d.rotor.calibration;
  v.calibration = {c.AzimDegLf, c.AzimDecLf, c.AzimDegRt, c.AzimDecRt,
                   c.ElevDegDn, c.ElevDecDn, c.ElevDegUp, c.ElevDecUp};
  return v;
}

// Codes outside 1..3 are printed as numbers rather than used as an index. Baud 9600, parity 2, 8
// data bits and stop code 3 read "9600 baud, odd parity, 8 data bits, 2 stop bits".
std::string DescribeLine(const SettingsView::Line& line) {
  static constexpr const char* kParity[3] = {"no parity", "odd parity", "even parity"};
  static constexpr const char* kStop[3] = {"1", "1.5", "2"};
  std::string out = Number(line.baud) + " baud, ";
  out += line.parity >= 1 && line.parity <= 3 ? kParity[line.parity - 1]
                                              : "parity code " + Number(line.parity);
  out += ", " + Number(line.data_bits) + " data bits, ";
  out += line.stop_code >= 1 && line.stop_code <= 3
             ? std::string(kStop[line.stop_code - 1]) + " stop bits"
             : "stop code " + Number(line.stop_code);
  return out;
}

std::vector<UnsavedChoice> UnsavedChoices(const LiveSettings::View& running,
                                          const LiveSlots::Slots& running_slots,
                                          const SettingsView& saved,
                                          const LiveSlots::Slots& saved_slots) {
  std::vector<UnsavedChoice> out;
  const SettingsView& now = running.settings;
  for (std::size_t i = 0; i < 8; ++i) {
    const LiveSettings::Point& p = running.points[i];
    const std::int16_t was = saved.calibration[i];
    // A count the wizard read is unsaved until a dialog saves it, even when
    // its readout showed the saved count (the page cannot see the count
    // itself); once saved, the file holds the count itself.
    if (p.read) {
      if (!p.taken) continue;
    } else if (p.value == was) {
      continue;
    }
    const bool degrees = i % 2 == 0;
    std::string value = degrees ? Number(p.value) + "°" : Number(p.value);
    if (p.read && p.taken) value = "the rotor's reading then (the wizard showed " + value + ")";
    out.push_back(
        {"calibration", kPointNames[i], value, degrees ? Number(was) + "°" : Number(was)});
  }
  if (now.port_base != saved.port_base) {
    out.push_back({"board", "I/O Port Address", Hex3(now.port_base), Hex3(saved.port_base)});
  }
  if (now.azim_skew != saved.azim_skew) {
    out.push_back({"board", "Azimuth Skew", Number(now.azim_skew), Number(saved.azim_skew)});
  }
  if (now.elev_skew != saved.elev_skew) {
    out.push_back({"board", "Elevation Skew", Number(now.elev_skew), Number(saved.elev_skew)});
  }
  for (std::size_t port = 0; port < 2; ++port) {
    // A line is compared as a whole: one changed member gives a single entry that describes the
    // complete line.
    if (now.serial[port] == saved.serial[port]) continue;
    out.push_back({"serial", port == 0 ? "Port A line" : "Port B line",
                   DescribeLine(now.serial[port]), DescribeLine(saved.serial[port])});
  }
  for (std::size_t n = 0; n < 4; ++n) {
    const PageStatus::Slot& a = running_slots[n];
    const PageStatus::Slot& b = saved_slots[n];
    const std::string slot = "Radio " + Number(static_cast<int>(n + 1));
    // Names are compared in their stored bytes and converted to UTF-8 only for display.
    if (a.name != b.name) out.push_back({"radios", slot, AnsiToUtf8(a.name), AnsiToUtf8(b.name)});
    if (a.port != b.port) {
      out.push_back({"radios", slot + " port", PortName(a.port), PortName(b.port)});
    }
    // Transmit bands sit above the low byte and receive bands within it, each reported on its own.
    // Bands 0x0102 read as transmit 144 MHz and receive 430 MHz.
    if ((a.bands >> 8) != (b.bands >> 8)) {
      out.push_back(
          {"radios", slot + " transmit bands", BandNames(a.bands >> 8u), BandNames(b.bands >> 8u)});
    }
    if ((a.bands & 0xFF) != (b.bands & 0xFF)) {
      out.push_back({"radios", slot + " receive bands", BandNames(a.bands & 0xFFu),
                     BandNames(b.bands & 0xFFu)});
    }
  }
  return out;
}

// An empty list gives an empty string, so callers test for that before they build a sentence
// around it.
std::string DescribeChoices(const std::vector<UnsavedChoice>& choices) {
  std::string out;
  for (const auto& c : choices) {
    if (!out.empty()) out += "; ";
    out += c.setting + " " + c.running + " (saved: " + c.saved + ")";
  }
  return out;
}

}  // namespace zazo::web
