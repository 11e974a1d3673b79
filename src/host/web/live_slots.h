#ifndef ZAZO_HOST_WEB_LIVE_SLOTS_H_
#define ZAZO_HOST_WEB_LIVE_SLOTS_H_

#include <array>
#include <cstdint>

#include "host/web/client_message.h"
#include "host/web/page_host.h"
#include "host/web/web_dialogs.h"

namespace zazo::web {

// The radio slots as the running driver holds them, which may differ from
// zlmdrv.ini: a choice in the setup dialog's type or port lists, and a
// bands dialog's OK, are in force at once, and only the setup's OK writes
// them. The driver keeps its slots to itself and changes them only through
// those dialogs, so this follows them from the dialogs' controls, taking
// what the procedures take: a list's selected entry (a name cut to 29
// characters, as the slot holds it), a port list's index, the bands boxes'
// marks when the bands dialog ends with OK. Read-only towards the driver.
//
// Host loop only.
class LiveSlots {
 public:
  using Slots = std::array<PageStatus::Slot, 4>;

  // The slots as the driver loaded them from the file at library start
  // (a slot named "None" holds port 0 and bands 0).
  void Load(const Slots& loaded);

  // Around each page event the presenter delivers to the dialogs: Before
  // notes the frame the event is for, After (with what Before gave) takes
  // what the procedure took. Deliveries nest (a button that opens a dialog
  // returns when it has closed), hence the note is the caller's to keep.
  struct Delivery {
    std::uint16_t frame = 0;
    std::uint16_t template_id = 0;
  };
  Delivery BeforeEvent(const WebDialogs& dialogs, const ClientEvent& event);
  void AfterEvent(const WebDialogs& dialogs, const Delivery& delivery, const ClientEvent& event);

  // The setup ended with OK: the slots went to the file, and an empty slot
  // keeps no port or bands in memory either.
  void Saved();

  const Slots& slots() const { return slots_; }

 private:
  Slots slots_{};
  int bands_slot_ = -1;  // the slot whose Bands button opened the bands dialog
};

}  // namespace zazo::web

#endif  // ZAZO_HOST_WEB_LIVE_SLOTS_H_
