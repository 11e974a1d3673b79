#ifndef ZAZO_SETUP_DIALOG_PROCEDURE_H_
#define ZAZO_SETUP_DIALOG_PROCEDURE_H_

#include <cstdint>

#include "platform/dialog_service.h"

namespace zazo {

struct Driver;

// The signature of the driver's dialog procedures: CONFIGDLGPROC and the
// four it opens, each acting on one driver instance.
using DriverDialogProc = std::int16_t (*)(Driver& d, std::uint16_t dialog, std::uint16_t message,
                                          std::uint16_t wparam, std::intptr_t lparam);

// A driver procedure bound to its instance, as the dialog service calls it.
// Lives on the stack of the code that runs the dialog, for as long as
// DialogBox runs; allocates nothing.
class BoundDialogProc final : public DialogProcedure {
 public:
  BoundDialogProc(Driver& d, DriverDialogProc proc) : driver_(d), proc_(proc) {}
  BoundDialogProc(const BoundDialogProc&) = delete;
  BoundDialogProc& operator=(const BoundDialogProc&) = delete;

  std::int16_t Call(std::uint16_t dialog, std::uint16_t message, std::uint16_t wparam,
                    std::intptr_t lparam) override {
    return proc_(driver_, dialog, message, wparam, lparam);
  }

 private:
  Driver& driver_;
  DriverDialogProc proc_;
};

// Runs one of the driver's dialogs modally with `owner` as owner window;
// returns the dialog's end code or -1 (also when the platform has no dialog
// service).
std::int16_t RunDriverDialog(Driver& d, std::uint16_t template_id, std::uint16_t owner,
                             DriverDialogProc proc);

}  // namespace zazo

#endif  // ZAZO_SETUP_DIALOG_PROCEDURE_H_
