#ifndef ZAZO_LIBRARY_DRIVER_PROC_H_
#define ZAZO_LIBRARY_DRIVER_PROC_H_

#include <cstdint>

namespace zazo {

struct Driver;

// Library initialisation: records the instance handle and loads every
// setting of zlmdrv.ini (or its default) into the driver's records: Port,
// AzimSkew, ElevSkew, the calibration, Port A, Port B, the radio slots.
// Never fails; returns 1. Runs once, before any other entry point, with the
// profile service in place.
std::int16_t LibraryInit(Driver& d, std::uint16_t instance);

// The installable-driver message procedure. Messages 1 to 10 are the
// driver's own (DRV_LOAD ... DRV_REMOVE); every other number goes with all
// five parameters, unchanged, to the host's DefDriverProc, whose result comes
// back unchanged (0 when the host gave no DriverHost). DRV_ENABLE enables the
// rotor, programs both serial controllers and clears the radio selections;
// DRV_DISABLE disables the rotor; DRV_CONFIGURE runs the setup dialog with
// the low 16 bits of lparam1 as its parent and returns its result
// sign-extended (-1, a dialog that could not be shown, is 0xFFFFFFFF).
std::int32_t DriverProc(Driver& d, std::uint32_t driver_id, std::uint16_t driver_handle,
                        std::uint16_t message, std::intptr_t lparam1, std::intptr_t lparam2);

// Exit procedure: returns 1 and does nothing else (the host disables the
// driver before it frees it).
std::int16_t Wep(Driver& d, std::int16_t exit_type);

}  // namespace zazo

#endif  // ZAZO_LIBRARY_DRIVER_PROC_H_
