/*
 * Keeps a copy of the four radio slots as the running driver holds them, by repeating what the
 * setup and bands dialogs do with their controls. Load sets the copy, BeforeEvent and AfterEvent
 * bracket each delivered event, and Saved tidies the copy after the setup's OK. The slot a bands
 * dialog belongs to is remembered between two different deliveries, the button press in the setup
 * and the OK in the bands dialog.
 */
#include "host/web/live_slots.h"

#include <variant>

#include "driver/radio_definition.h"
#include "settings/settings.h"
#include "setup/dialog_templates.h"
#include "zazo/zazo.h"

namespace zazo::web {
namespace {

constexpr std::size_t kNameLength = kRadioNameSize - 1;

// The bands boxes in id order and the mask bit each stands for.
constexpr std::uint16_t kBandBits[] = {BAND_TX_144, BAND_TX_430, BAND_TX_1200, BAND_TX_2400,
                                       BAND_RX_144, BAND_RX_430, BAND_RX_1200, BAND_RX_2400};

// Runs on Load and Saved, not on a selection: picking the empty name in the list leaves port and
// bands in place until the setup's OK.
void ForgetEmpty(PageStatus::Slot& slot) {
  if (slot.name == kEmptySlotName) {
    slot.port = 0;
    slot.bands = 0;
  }
}

}  // namespace

void LiveSlots::Load(const Slots& loaded) {
  slots_ = loaded;
  for (auto& s : slots_) {
    if (s.name.size() > kNameLength) s.name.resize(kNameLength);
    ForgetEmpty(s);
  }
  bands_slot_ = -1;
}

LiveSlots::Delivery LiveSlots::BeforeEvent(const WebDialogs& dialogs, const ClientEvent& event) {
  if (dialogs.frames().empty() || dialogs.frames().back()->source == nullptr) return {};
  const WebFrame& top = *dialogs.frames().back();
  const Delivery d{top.handle, top.source->id};
  if (const auto* c = std::get_if<CommandEvent>(&event);
      c != nullptr && d.template_id == kDialogSetup && c->id >= kSetupBands &&
      c->id < kSetupBands + 4) {
    // Noted before delivery because the press may run the whole bands dialog before it returns,
    // and that dialog's OK needs the slot.
    bands_slot_ = c->id - kSetupBands;
  }
  return d;
}

void LiveSlots::AfterEvent(const WebDialogs& dialogs, const Delivery& delivery,
                           const ClientEvent& event) {
  const WebFrame* frame = dialogs.Frame(delivery.frame);
  if (frame == nullptr) return;
  if (const auto* s = std::get_if<SelectEvent>(&event);
      s != nullptr && delivery.template_id == kDialogSetup) {
    const WebControl* list = frame->Control(s->id);
    // Takes the selection the control ended up with, not the index the page sent; one outside the
    // entries changes nothing.
    if (list == nullptr || list->selection < 0 ||
        static_cast<std::size_t>(list->selection) >= list->entries.size()) {
      return;
    }
    if (s->id >= kSetupTypeList && s->id < kSetupTypeList + 4) {
      std::string name = list->entries[static_cast<std::size_t>(list->selection)];
      if (name.size() > kNameLength) name.resize(kNameLength);
      slots_[s->id - kSetupTypeList].name = std::move(name);
    } else if (s->id >= kSetupPortList && s->id < kSetupPortList + 4) {
      slots_[s->id - kSetupPortList].port = static_cast<std::int16_t>(list->selection);
    }
    return;
  }
  const auto* c = std::get_if<CommandEvent>(&event);
  if (c == nullptr || delivery.template_id != kDialogBands || c->id != kIdOk) return;
  if (!frame->ended || frame->result != kIdOk || bands_slot_ < 0) return;
  // The boxes show the dialog's working mask; bits without a box pass
  // through from the slot unchanged.
  std::uint16_t mask = slots_[static_cast<std::size_t>(bands_slot_)].bands;
  for (std::uint16_t i = 0; i < 8; ++i) {
    const WebControl* box = frame->Control(static_cast<std::uint16_t>(kBandsFirstBox + i));
    if (box == nullptr) continue;
    mask = static_cast<std::uint16_t>(box->check != 0 ? mask | kBandBits[i] : mask & ~kBandBits[i]);
  }
  slots_[static_cast<std::size_t>(bands_slot_)].bands = mask;
}

void LiveSlots::Saved() {
  for (auto& s : slots_) ForgetEmpty(s);
}

}  // namespace zazo::web
