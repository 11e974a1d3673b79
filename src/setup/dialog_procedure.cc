#include "setup/dialog_procedure.h"

#include "driver/driver.h"
#include "setup/dialog_templates.h"

namespace zazo {

std::int16_t RunDriverDialog(Driver& d, std::uint16_t template_id, std::uint16_t owner,
                             DriverDialogProc proc) {
  // A host without dialogs is a platform on which no dialog can be created.
  if (d.platform.dialogs == nullptr) return -1;
  BoundDialogProc bound(d, proc);
  return d.platform.dialogs->DialogBox(SetupResources(), template_id, owner, bound);
}

}  // namespace zazo
