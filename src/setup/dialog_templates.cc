/*
 * Describes the driver's five setup dialogs as constant tables and joins them with the calibration
 * texts in one resource module. Small constexpr helpers and two macros build the control entries,
 * one array per dialog, and kDialogs adds each dialog's caption, font and size. A compile-time
 * check rejects repeated ids within a dialog. SetupResources hands out the module: RunDriverDialog
 * creates dialogs from it by template id, and the calibration wizard loads its step texts from it.
 */
#include "setup/dialog_templates.h"

#include "platform/dialog_service.h"
#include "setup/calibration_texts.h"

namespace zazo {

namespace {

// Shorthands for the entries below, so each line reads like a template
// statement: kind, text, x, y, width, height.
constexpr ControlTemplate Panel(std::int16_t x, std::int16_t y, std::int16_t cx, std::int16_t cy,
                                std::uint16_t id = kNoControlId) {
  // Panels are normally not addressed and keep kNoControlId. The frame around the wizard's entry
  // field passes an id because the wizard hides and shows it together with the field.
  return {id, ControlKind::kPanel, "BorShade", "", x, y, cx, cy, 0};
}
constexpr ControlTemplate Group(const char* text, std::int16_t x, std::int16_t y, std::int16_t cx,
                                std::int16_t cy) {
  // A group frame takes no id, so several in one dialog share kNoControlId, which the uniqueness
  // check skips.
  return {kNoControlId, ControlKind::kGroupFrame, "BorShade", text, x, y, cx, cy, 0};
}
constexpr ControlTemplate Label(ControlKind kind, const char* text, std::int16_t x, std::int16_t y,
                                std::int16_t cx, std::int16_t cy, std::uint16_t id = kNoControlId) {
  // Only labels that code has to reach need an id, such as the wizard's text and readouts. By the
  // Windows convention, the key marked with '&' in a label moves the focus to the next tab stop,
  // so such a label has to stand directly before its field.
  return {id, kind, "static", text, x, y, cx, cy, 0};
}
constexpr ControlTemplate Edit(std::uint16_t id, std::int16_t x, std::int16_t y, std::int16_t cx,
                               std::int16_t cy) {
  return {id, ControlKind::kEdit, "edit", "", x, y, cx, cy, kTabStop};
}
// The custom-control OK and Cancel buttons draw their own standard faces.
constexpr ControlTemplate OkFace(std::int16_t x, std::int16_t y) {
  // As the default button it answers the Enter key. The fixed 37 by 25 size leaves callers only
  // the position to choose.
  return {kIdOk, ControlKind::kDefaultPushButton, "BorBtn", "", x, y, 37, 25, kTabStop};
}
constexpr ControlTemplate CancelFace(std::int16_t x, std::int16_t y) {
  // A plain push button, so that OkFace stays the one default button of its dialog.
  return {kIdCancel, ControlKind::kPushButton, "BorBtn", "", x, y, 37, 25, kTabStop};
}
constexpr ControlTemplate Radio(std::uint16_t id, const char* text, std::int16_t x, std::int16_t y,
                                std::int16_t cx, bool first) {
  // Only the first button of a group is a tab stop, so Tab enters the group once. The cast is
  // needed because the conditional yields at least an int, which a braced initializer does not
  // narrow implicitly.
  return {id,
          ControlKind::kRadioButton,
          "BorRadio",
          text,
          x,
          y,
          cx,
          10,
          static_cast<std::uint8_t>(first ? kTabStop : 0)};
}
// Each box is a tab stop of its own since the bands are independent. BandsDlgProc flips the mask
// bit on a click and then sets the tick from the mask, so the mask decides what is shown.
constexpr ControlTemplate CheckBox(std::uint16_t id, const char* text, std::int16_t x,
                                   std::int16_t y) {
  // A width of 43 fits both columns: 8 + 43 = 51 lies inside the Transmit frame ending at 54, and
  // 63 + 43 = 106 inside the Receive frame ending at 109.
  return {id, ControlKind::kCheckBox, "BorCheck", text, x, y, 43, 10, kTabStop};
}

// With a system menu, Windows reports closing the dialog as the Cancel command, so each dialog
// needs a control with kIdCancel.
constexpr std::uint32_t kModalFrame = kDialogModalFrame | kDialogCaption | kDialogSystemMenu;
// Dialog units scale with the font, so another font or size changes the real dimensions of all
// five layouts.
constexpr const char* kFont = "MS Sans Serif";

// One radio slot's row of the setup dialog: type list, port list, "Bands".
constexpr ControlTemplate TypeList(int slot, std::int16_t y) {
  // The id is the list's base plus the slot, 0 to 3. The height of 41 includes the dropped-down
  // part, as usual for Windows combo boxes, which is why it can exceed the 14-unit row spacing.
  return {static_cast<std::uint16_t>(kSetupTypeList + slot),
          ControlKind::kDropDownList,
          "combobox",
          "",
          42,
          y,
          90,
          41,
          kTabStop | kVerticalScroll};
}
constexpr ControlTemplate PortList(int slot, std::int16_t y) {
  // Starts 4 units after the type list, which ends at 42 + 90 = 132, and ends at 176, 4 units
  // before the Bands button.
  return {static_cast<std::uint16_t>(kSetupPortList + slot),
          ControlKind::kDropDownList,
          "combobox",
          "",
          136,
          y,
          40,
          41,
          kTabStop};
}
constexpr ControlTemplate BandsButton(int slot, std::int16_t y) {
  // Twelve units high, so the buttons of rows 71, 85, 99 and 113 stay 2 units apart.
  return {static_cast<std::uint16_t>(kSetupBands + slot),
          ControlKind::kPushButton,
          "button",
          "Bands",
          180,
          y,
          30,
          12,
          kTabStop};
}

// Dialog 1000: the setup dialog.
constexpr ControlTemplate kSetupControls[] = {
    Panel(4, 6, 217, 23),
    Label(ControlKind::kStaticCenter, "Zelmoor Rotor and Radio Interface", 34, 10, 156, 16),
    OkFace(26, 138),
    CancelFace(71, 138),
    {kSetupPortSetup, ControlKind::kPushButton, "BorBtn", "Port Setup", 116, 138, 37, 25, kTabStop},
    {kSetupCalibrate, ControlKind::kPushButton, "BorBtn", "Calibrate", 161, 138, 37, 25, kTabStop},
    Panel(4, 33, 102, 31),
    Label(ControlKind::kStaticLeft, "Driver Version: 0.73b beta", 8, 38, 93, 8),
    Label(ControlKind::kStaticRight, "I/O Port Address:", 6, 51, 59, 8),
    Edit(kSetupPortAddress, 67, 49, 20, 12),
    Label(ControlKind::kStaticLeft, "Hex", 88, 51, 14, 8),
    Panel(109, 33, 112, 31),
    Label(ControlKind::kStaticRight, "A&zimuth Skew:", 116, 38, 49, 8),
    Edit(kSetupAzimSkew, 167, 36, 25, 12),
    Label(ControlKind::kStaticRight, "E&levation Skew:", 111, 51, 54, 8),
    Edit(kSetupElevSkew, 167, 49, 25, 12),
    // The readouts show the degree sign alone until the first timer tick.
    Label(ControlKind::kStaticCenter, "\xB0", 196, 38, 20, 8, kSetupAzimReadout),
    Label(ControlKind::kStaticCenter, "\xB0", 196, 51, 20, 8, kSetupElevReadout),
    Panel(4, 67, 217, 62),
    Label(ControlKind::kStaticRight, "Radio &1:", 11, 72, 29, 10),
    TypeList(0, 71),
    PortList(0, 71),
    BandsButton(0, 71),
    Label(ControlKind::kStaticRight, "Radio &2:", 11, 87, 29, 10),
    TypeList(1, 85),
    PortList(1, 85),
    BandsButton(1, 85),
    Label(ControlKind::kStaticRight, "Radio &3:", 11, 101, 29, 10),
    TypeList(2, 99),
    PortList(2, 99),
    BandsButton(2, 99),
    Label(ControlKind::kStaticRight, "Radio &4:", 11, 115, 29, 10),
    TypeList(3, 113),
    PortList(3, 113),
    BandsButton(3, 113),
};

// Dialog 2000: one port's four groups, `dy` units down and ids + `offset`.
#define ZAZO_PORT_GROUPS(dy, offset)                                            \
  Group("Baud Rate", 9, 17 + (dy), 38, 65),                                     \
      Radio(kPortBaudFirst + (offset) + 0, "300", 12, 26 + (dy), 32, true),     \
      Radio(kPortBaudFirst + (offset) + 1, "1200", 12, 37 + (dy), 32, false),   \
      Radio(kPortBaudFirst + (offset) + 2, "2400", 12, 48 + (dy), 32, false),   \
      Radio(kPortBaudFirst + (offset) + 3, "4800", 12, 59 + (dy), 32, false),   \
      Radio(kPortBaudFirst + (offset) + 4, "9600", 12, 70 + (dy), 32, false),   \
      Group("Parity", 49, 17 + (dy), 40, 43),                                   \
      Radio(kPortParityFirst + (offset) + 0, "None", 51, 26 + (dy), 32, true),  \
      Radio(kPortParityFirst + (offset) + 1, "Odd", 51, 37 + (dy), 32, false),  \
      Radio(kPortParityFirst + (offset) + 2, "Even", 51, 48 + (dy), 32, false), \
      Group("Data Bits", 91, 17 + (dy), 34, 54),                                \
      Radio(kPortDataFirst + (offset) + 0, "5", 96, 26 + (dy), 16, true),       \
      Radio(kPortDataFirst + (offset) + 1, "6", 96, 37 + (dy), 16, false),      \
      Radio(kPortDataFirst + (offset) + 2, "7", 96, 48 + (dy), 16, false),      \
      Radio(kPortDataFirst + (offset) + 3, "8", 96, 59 + (dy), 16, false),      \
      Group("Stop Bits", 127, 17 + (dy), 33, 42),                               \
      Radio(kPortStopFirst + (offset) + 0, "1", 132, 26 + (dy), 26, true),      \
      Radio(kPortStopFirst + (offset) + 1, "1.5", 132, 37 + (dy), 26, false),   \
      Radio(kPortStopFirst + (offset) + 2, "2", 132, 48 + (dy), 26, false)

// Both ports use the same group macro, port B 85 units lower and with its ids raised by
// kPortBOffset. The "9600" button, for example, sits at y 70 for port A and at 155 for port B.
constexpr ControlTemplate kPortSetupControls[] = {
    Group("Port A", 5, 6, 159, 80),
    ZAZO_PORT_GROUPS(0, 0),
    ZAZO_PORT_GROUPS(85, kPortBOffset),
    Group("Port B", 5, 91, 159, 80),
    {kIdOk, ControlKind::kPushButton, "BorBtn", "OK", 30, 180, 37, 25, kTabStop},
    {kIdCancel, ControlKind::kPushButton, "BorBtn", "Cancel", 100, 180, 37, 25, kTabStop},
};
#undef ZAZO_PORT_GROUPS

// Dialog 3000: the radio bands dialog.
constexpr ControlTemplate kBandsControls[] = {
    OkFace(12, 67),
    CancelFace(63, 67),
    Group("Transmit", 4, 4, 50, 56),
    CheckBox(3001, "144Mhz", 8, 14),
    CheckBox(3002, "430Mhz", 8, 25),
    CheckBox(3003, "1200Mhz", 8, 36),
    CheckBox(3004, "2400Mhz", 8, 47),
    Group("Receive", 59, 4, 50, 56),
    CheckBox(3005, "144Mhz", 63, 13),
    CheckBox(3006, "430Mhz", 63, 24),
    CheckBox(3007, "1200Mhz", 63, 35),
    CheckBox(3008, "2400Mhz", 63, 46),
};

// Dialog 4000: the calibration wizard.
constexpr ControlTemplate kCalibrationControls[] = {
    OkFace(78, 220),
    CancelFace(134, 220),
    Panel(4, 4, 242, 180),
    Label(ControlKind::kStaticLeft, "", 8, 8, 236, 172, kCalibText),
    Panel(4, 188, 54, 24),
    Label(ControlKind::kStaticRight, "Azimuth:", 7, 192, 33, 8),
    Label(ControlKind::kStaticRight, "", 41, 192, 14, 8, kCalibAzimReadout),
    Label(ControlKind::kStaticRight, "Elevation:", 7, 201, 33, 8),
    Label(ControlKind::kStaticRight, "", 41, 201, 14, 8, kCalibElevReadout),
    Panel(178, 188, 68, 18, kCalibEntryFrame),
    Label(ControlKind::kStaticRight, "Enter Value:", 180, 193, 43, 8, kCalibEntryLabel),
    Edit(kCalibEntry, 225, 191, 18, 12),
    {kCalibFirstButton, ControlKind::kPushButton, "button", "Left", 87, 188, 37, 25, kTabStop},
    {kCalibSecondButton, ControlKind::kPushButton, "button", "Right", 126, 188, 37, 25, kTabStop},
};

// Dialog 5000: advanced calibration, one row per calibration point.
#define ZAZO_ADV_ROW(label, y, raw_id, deg_id)                                              \
  Label(ControlKind::kStaticRight, label, 14, (y) + 2, 38, 8), Edit(raw_id, 52, y, 20, 12), \
      Edit(deg_id, 84, y, 20, 12)

// In each row the raw count comes first and the degrees second, matching the column headings. The
// ids have to agree with kPointFields in the wizard: swapping two here would show and store a
// value under the wrong heading. The macro's + 2 centres an 8-unit label on a 12-unit field, both
// centred on y 35 in the first row.
constexpr ControlTemplate kAdvancedControls[] = {
    OkFace(15, 91),
    CancelFace(71, 91),
    Panel(13, 10, 97, 74),
    Label(ControlKind::kStaticCenter, "Decimal (A>D)", 46, 12, 30, 16),
    Label(ControlKind::kStaticLeft, "Degrees", 78, 19, 27, 8),
    ZAZO_ADV_ROW("Azim Left:", 29, kAdvAzimDecLf, kAdvAzimDegLf),
    ZAZO_ADV_ROW("Azim Right:", 42, kAdvAzimDecRt, kAdvAzimDegRt),
    ZAZO_ADV_ROW("Elev Down:", 55, kAdvElevDecDn, kAdvElevDegDn),
    ZAZO_ADV_ROW("Elev Up:", 68, kAdvElevDecUp, kAdvElevDegUp),
};
#undef ZAZO_ADV_ROW

// The caption "Radio Name" lasts only until BandsDlgProc replaces it with the slot's name. A new
// dialog needs an entry here and its own term in the check below, which names each array by hand.
constexpr DialogTemplate kDialogs[] = {
    {kDialogSetup, "bordlg", "Zelmoor Driver Setup", kFont, 8, 20, 20, 225, 169, kModalFrame,
     kSetupControls},
    {kDialogPortSetup, "BorDlg", "Tuner Port Setup", kFont, 8, 20, 20, 168, 216, kModalFrame,
     kPortSetupControls},
    {kDialogBands, "bordlg", "Radio Name", kFont, 8, 20, 20, 113, 96, kModalFrame, kBandsControls},
    {kDialogCalibration, "bordlg", "Rotor Calibration", kFont, 8, 20, 20, 250, 249, kModalFrame,
     kCalibrationControls},
    {kDialogAdvancedCalibration, "bordlg", "Advanced Rotor Calibration", kFont, 8, 20, 20, 123, 124,
     kModalFrame, kAdvancedControls},
};

// Every addressed id is unique within its dialog: the procedures find
// controls by id alone.
constexpr bool IdsUnique(std::span<const ControlTemplate> controls) {
  for (std::size_t i = 0; i < controls.size(); ++i) {
    // Starting after i compares each pair once; an array with no or one control passes.
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      // Testing only the first id against kNoControlId is enough, because a match means that both
      // are equal.
      if (controls[i].id != kNoControlId && controls[i].id == controls[j].id) return false;
    }
  }
  return true;
}
// Each dialog is checked alone, since ids such as kIdOk recur in all of them. It also guards
// computed ids: a kPortBOffset of 4 would give port A's "9600" and port B's "300" the same id and
// stop the build.
static_assert(IdsUnique(kSetupControls) && IdsUnique(kPortSetupControls) &&
              IdsUnique(kBandsControls) && IdsUnique(kCalibrationControls) &&
              IdsUnique(kAdvancedControls));

// With constinit the module is ready before any run-time initializer executes, whatever the order
// of the source files. The texts are defined in another source file, so only their address and
// declared count are used here.
constinit const ResourceModule kModule{kDialogs, kCalibrationTexts};

}  // namespace

// Returns the same static object on each call, so the find, load and size calls for one text all
// refer to one module.
const ResourceModule& SetupResources() { return kModule; }

}  // namespace zazo
