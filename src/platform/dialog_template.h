#ifndef ZAZO_PLATFORM_DIALOG_TEMPLATE_H_
#define ZAZO_PLATFORM_DIALOG_TEMPLATE_H_

#include <cstdint>
#include <span>

namespace zazo {

// The shape of the driver's resources as the dialog service sees them: the
// dialog templates it creates dialogs from and the raw-data resources it
// hands out through FindResource/LoadResource. The driver defines them as
// constant data (src/setup); the service only reads them.
//
// Every text is a zero-terminated byte string in the Windows ANSI code page
// (1252): the degree sign is the single byte 0xB0. A presenter that shows the
// texts elsewhere converts them itself. Line breaks in raw texts are single
// line feeds.

// Id of a control that the procedures never address (labels, panels).
inline constexpr std::uint16_t kNoControlId = 0xFFFF;

// What a control is and does, independent of the class that draws it.
enum class ControlKind : std::uint8_t {
  kPushButton,         // sends kWmCommand kBnClicked when pressed
  kDefaultPushButton,  // the same, and Enter presses it
  kRadioButton,        // plain: pressing it only notifies; the procedure marks it
  kCheckBox,           // plain: pressing it only notifies; the procedure marks it
  kGroupFrame,         // titled frame around a group of controls
  kPanel,              // untitled shaded panel
  kEdit,               // single-line text entry
  kStaticLeft,         // text, left-aligned (word-wrapped when it spans lines)
  kStaticCenter,       // text, centred
  kStaticRight,        // text, right-aligned
  kDropDownList,       // combo box whose list drops down; no typing
};

// Control flags.
inline constexpr std::uint8_t kTabStop = 0x01;         // reached with the Tab key
inline constexpr std::uint8_t kVerticalScroll = 0x02;  // list has a vertical scroll bar

struct ControlTemplate {
  std::uint16_t id;  // kNoControlId for controls nobody addresses
  ControlKind kind;
  const char* window_class;   // "BorBtn", "BorShade", "BorRadio", "BorCheck", "button",
                              // "edit", "static", "combobox"
  const char* text;           // initial text; "" for none
  std::int16_t x, y, cx, cy;  // dialog units, relative to the client area
  std::uint8_t flags;
};

// Frame styles of a dialog.
inline constexpr std::uint32_t kDialogModalFrame = 0x0001;
inline constexpr std::uint32_t kDialogCaption = 0x0002;
inline constexpr std::uint32_t kDialogSystemMenu = 0x0004;

struct DialogTemplate {
  std::uint16_t id;          // resource number
  const char* window_class;  // "bordlg" / "BorDlg": the custom-control dialog frame
  const char* caption;
  const char* font_name;
  std::uint16_t font_points;
  std::int16_t x, y, cx, cy;                  // dialog units
  std::uint32_t frame;                        // kDialog* flags
  std::span<const ControlTemplate> controls;  // in template (and tab) order
};

// Raw-data resource type (kRtRcData in the platform's numbering).
inline constexpr std::uint16_t kRtRcData = 10;

struct RawResource {
  std::uint16_t id;
  std::uint16_t type;
  const char* data;  // exactly `size` bytes; not necessarily zero-terminated
  std::uint32_t size;
};

// Everything a module offers the dialog service; stands for the module
// instance of the original platform.
struct ResourceModule {
  std::span<const DialogTemplate> dialogs;
  std::span<const RawResource> raw;

  // The template or resource with that number, or nullptr.
  constexpr const DialogTemplate* FindDialog(std::uint16_t id) const {
    for (const DialogTemplate& t : dialogs) {
      if (t.id == id) return &t;
    }
    return nullptr;
  }
  constexpr const RawResource* FindRaw(std::uint16_t id, std::uint16_t type) const {
    for (const RawResource& r : raw) {
      if (r.id == id && r.type == type) return &r;
    }
    return nullptr;
  }
};

}  // namespace zazo

#endif  // ZAZO_PLATFORM_DIALOG_TEMPLATE_H_
