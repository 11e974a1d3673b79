#ifndef ZAZO_SETUP_SETUP_STATE_H_
#define ZAZO_SETUP_SETUP_STATE_H_

namespace zazo {

// What the setup dialogs keep between calls of their procedures.
struct SetupState {};

}  // namespace zazo

#endif  // ZAZO_SETUP_SETUP_STATE_H_
