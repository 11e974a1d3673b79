#ifndef ZAZO_HOST_WEB_LIVE_SETTINGS_H_
#define ZAZO_HOST_WEB_LIVE_SETTINGS_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/web/client_message.h"
#include "host/web/live_slots.h"
#include "host/web/page_host.h"
#include "host/web/web_dialogs.h"
#include "platform/profile_store.h"

namespace zazo::web {

// The settings other than the radio slots as the running driver holds them,
// and which of the setup's dialogs have written zlmdrv.ini. The dialogs put
// a choice into the running driver before, or without, writing it: the
// Tuner Port Setup's buttons change the line settings at once and its OK
// saves both ports; each step of the calibration wizard stores its points at
// once and only the last step saves them; the advanced calibration's OK
// stores and saves; the setup's OK stores and saves the address and skews.
// This follows those dialogs from their controls, as LiveSlots follows the
// radio slots, so the page can say where the running driver and the file
// part.
//
// The raw counts the wizard takes are the rotor's reading at that moment,
// which the page sees only through the wizard's readout (four times a
// second): such a point is marked `read`, with the readout's value.
//
// Host loop only.
class LiveSettings {
 public:
  struct Point {
    std::int16_t value = 0;
    bool read = false;   // a count the wizard took from the rotor; value as its readout showed
    bool taken = false;  // stored by a dialog since the driver was loaded
  };
  struct View {
    SettingsView settings;  // calibration: the values of `points`
    std::array<Point, 8> points{};
  };

  // The settings as the driver loaded them at library start.
  void Load(const SettingsView& loaded);
  // A setup begins: what an earlier one saved is no news any more.
  void BeginSetup() { saved_by_.clear(); }

  // Around each event delivered to the dialogs, as LiveSlots.
  struct Delivery {
    std::uint16_t frame = 0;
    std::uint16_t template_id = 0;
    std::uint16_t step = 0;  // the wizard's step text shown before the event (0: not known)
    std::int16_t entry = 0;  // the wizard's entry, read as the wizard reads it
    std::int16_t readout[2] = {0, 0};
    std::vector<std::string> texts;  // the edits of the setup or advanced dialog
  };
  Delivery BeforeEvent(const WebDialogs& dialogs, const ClientEvent& event) const;
  void AfterEvent(const WebDialogs& dialogs, const Delivery& delivery, const ClientEvent& event);

  const View& view() const { return view_; }
  // What this setup's dialogs wrote to zlmdrv.ini, in order, once each.
  const std::vector<std::string>& saved_by() const { return saved_by_; }

 private:
  void Take(int point, std::int16_t value, bool read);
  void SavedBy(std::string what);

  View view_;
  std::vector<std::string> saved_by_;
};

// Every difference between the running driver (`running`, `running_slots`)
// and zlmdrv.ini (`saved`, `saved_slots`), in the setup's order.
std::vector<UnsavedChoice> UnsavedChoices(const LiveSettings::View& running,
                                          const LiveSlots::Slots& running_slots,
                                          const SettingsView& saved,
                                          const LiveSlots::Slots& saved_slots);

// The settings as zlmdrv.ini holds them now, read with the driver's own
// readers and defaults.
SettingsView ReadSavedSettings(ProfileStore& profile);

// One line for a notice: "Radio 1 FT-847 (saved: None); Port A line ...".
std::string DescribeChoices(const std::vector<UnsavedChoice>& choices);

// A line's settings as a user reads them: "4800 baud, no parity, 8 data
// bits, 2 stop bits".
std::string DescribeLine(const SettingsView::Line& line);

}  // namespace zazo::web

#endif  // ZAZO_HOST_WEB_LIVE_SETTINGS_H_
