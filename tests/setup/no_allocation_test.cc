// The dialog procedures run at the driver's side of the seam, which
// allocates nothing after start-up: every text they build lives on the stack.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/driver.h"
#include "platform/dialog_service.h"
#include "setup/bands_dialog.h"
#include "setup/calibration_wizard.h"
#include "setup/dialog_templates.h"
#include "setup/port_setup_dialog.h"
#include "setup/setup_dialog.h"
#include "support/allocation_counter.h"
#include "support/virtual_clock.h"

namespace zazo::testing {
namespace {

// Services that answer without allocating: every control is empty, every
// list has one entry, resources come from one static buffer.
class QuietDialogs final : public DialogService {
 public:
  std::uint16_t LoadLibrary(const char*) override { return 0x2000; }
  void FreeLibrary(std::uint16_t) override {}
  // Returns at once without calling the procedure, so OpenSetupDialog and the buttons that open
  // further dialogs come straight back. The test therefore sends the messages to the procedures
  // itself.
  std::int16_t DialogBox(const ResourceModule&, std::uint16_t, std::uint16_t,
                         DialogProcedure&) override {
    return 2;
  }
  void EndDialog(std::uint16_t, std::int16_t) override {}
  void SetDlgItemText(std::uint16_t, std::uint16_t, const char*) override {}
  int GetDlgItemText(std::uint16_t, std::uint16_t, char* buffer, int size) override {
    // A size of 0 leaves no room even for the terminator.
    if (size > 0) buffer[0] = '\0';
    return 0;
  }
  void SetDlgItemInt(std::uint16_t, std::uint16_t, std::int16_t) override {}
  // One fixed number for every field gives the wizard a known value to store, which the test finds
  // again in ElevDegUp.
  std::int16_t GetDlgItemInt(std::uint16_t, std::uint16_t) override { return 7; }
  std::intptr_t SendDlgItemMessage(std::uint16_t, std::uint16_t, std::uint16_t message,
                                   std::uint16_t, std::intptr_t lparam) override {
    // The caller passes the address of its buffer in lparam and the message carries no size. The 6
    // answered below is the length of this same text without its terminator.
    if (message == kCbGetLbText) std::strcpy(reinterpret_cast<char*>(lparam), "IC-821");
    if (message == kCbGetLbTextLen) return 6;
    // Other messages get 0, which for a list asked about its selection means the first entry.
    return 0;
  }
  void CheckRadioButton(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) override {}
  std::uint16_t GetDlgItem(std::uint16_t, std::uint16_t id) override { return id; }
  void ShowWindow(std::uint16_t, std::int16_t) override {}
  void SetWindowText(std::uint16_t, const char*) override {}
  std::uint16_t SetTimer(std::uint16_t, std::uint16_t id, std::uint16_t) override { return id; }
  void KillTimer(std::uint16_t, std::uint16_t) override {}
  std::int16_t MessageBox(std::uint16_t, const char*, const char*, std::uint16_t) override {
    return 1;
  }
  // -128 has the sign bit set, which is how GetKeyState reports a key that is held down.
  std::int16_t GetKeyState(std::int16_t) override { return -128; }
  std::uint16_t FindResource(const ResourceModule&, std::uint16_t, std::uint16_t) override {
    return 1;
  }
  std::uint16_t LoadResource(const ResourceModule&, std::uint16_t) override { return 1; }
  std::uint32_t SizeofResource(const ResourceModule&, std::uint16_t) override {
    return sizeof buffer_;
  }
  char* LockResource(std::uint16_t) override { return buffer_; }
  void GlobalUnlock(std::uint16_t) override {}
  void FreeResource(std::uint16_t) override {}

 private:
  // The text and its terminator take 5 bytes and the initializer zeroes the other 59, so a reader
  // that takes the full 64 still finds the end of the text.
  char buffer_[64] = "text";
};

class QuietProfile final : public ProfileStore {
 public:
  // The same 2 for any key means that a count read through here gives a loop something to do.
  int GetInt(const char*, const char*, int, const char*) override { return 2; }
  int GetString(const char*, const char*, const char*, char* buffer, int size,
                const char*) override {
    if (size > 0) buffer[0] = '\0';
    return 0;
  }
  bool WriteString(const char*, const char*, const char*, const char*) override { return true; }
};

TEST(DialogProcedures, AllocateNothing) {
  VirtualClock clock;
  QuietDialogs dialogs;
  QuietProfile profile;
  Platform p;
  p.gate = &clock;
  p.timers = &clock;
  p.profile = &profile;
  p.dialogs = &dialogs;
  // Built before the counter, so whatever the constructor allocates stays out of the count.
  Driver d(p);
  constexpr std::uint16_t kDialog = 0x1000;
  // The notification code travels in lparam; with a code other than kCbnSelChange the list
  // commands would be ignored and their work not measured.
  const std::intptr_t selchange = MakeCommandLParam(0, kCbnSelChange);

  AllocationCounter counter;
  // Covers the path around the dialog, including the load and the release of the control library,
  // as DialogBox itself ends immediately.
  OpenSetupDialog(d, 0);
  // Each dialog gets kWmInitDialog before its other messages, the order in which a real dialog
  // receives them.
  ConfigDlgProc(d, kDialog, kWmInitDialog, 0, 0);
  ConfigDlgProc(d, kDialog, kWmTimer, 1, 0);
  ConfigDlgProc(d, kDialog, kWmCommand, kSetupTypeList, selchange);
  ConfigDlgProc(d, kDialog, kWmCommand, kSetupPortList, selchange);
  ConfigDlgProc(d, kDialog, kWmCommand, kSetupBands, 0);
  ConfigDlgProc(d, kDialog, kWmCommand, kIdOk, 0);
  PortSetupDlgProc(d, kDialog, kWmInitDialog, 0, 0);
  PortSetupDlgProc(d, kDialog, kWmCommand, 2015, 0);
  PortSetupDlgProc(d, kDialog, kWmCommand, kIdOk, 0);
  BandsDlgProc(d, kDialog, kWmInitDialog, 0, 0);
  BandsDlgProc(d, kDialog, kWmCommand, 3001, 0);
  BandsDlgProc(d, kDialog, kWmCommand, kIdOk, 0);
  CalibDlgProc(d, kDialog, kWmInitDialog, 0, 0);
  CalibDlgProc(d, kDialog, kWmTimer, 1, 0);
  // The sequence moves the wizard from step to step, so the order of the ids matters: one moved or
  // dropped would leave it short of its end.
  for (std::uint16_t id : {kCalibFirstButton, kIdOk, kIdOk, kCalibFirstButton, kIdOk, kIdOk}) {
    CalibDlgProc(d, kDialog, kWmCommand, id, 0);
  }
  CalibDlgProc(d, kDialog, kWmCommand, kIdCancel, 0);
  AdvCalibDlgProc(d, kDialog, kWmInitDialog, 0, 0);
  AdvCalibDlgProc(d, kDialog, kWmCommand, kIdOk, 0);
  // Read before the checks that follow, so that nothing they allocate can be counted.
  EXPECT_EQ(counter.count(), 0u);
  // The calls did their work: the wizard ran to its end, OK took the entry.
  EXPECT_STREQ(d.radio.slots[0].name, "IC-821");
  // 9600 is the value of button 2015, pressed above, and differs from the default 4800.
  EXPECT_EQ(d.board.port_a.Baud, 9600);
  EXPECT_EQ(d.rotor.calibration.ElevDegUp, 7);
}

}  // namespace
}  // namespace zazo::testing
