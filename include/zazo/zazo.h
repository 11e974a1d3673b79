/* Public interface of libzazo.so, the Zelmoor interface board driver.
 *
 * A host program loads the library, calls LIBRARYINIT exactly once with its
 * instance handle and platform services, and then talks to the driver through
 * the installable-driver procedure DRIVERPROC and the two message functions
 * ROTORMESSAGE and RADIOMESSAGE, one call at a time on one thread. ZLMTICK is
 * the rotor timer callback; CONFIGDLGPROC is the setup dialog's procedure.
 *
 * Parameters that may carry an address are pointer-sized (intptr_t); where a
 * message takes a 16- or 32-bit value, only the low 16 or 32 bits are used.
 * Usable from C and C++.
 */
#ifndef ZAZO_ZAZO_H_
#define ZAZO_ZAZO_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Module identity. */
#define ZAZO_MODULE_NAME "ZAZO"
#define ZAZO_MODULE_DESCRIPTION "Rotor,Radio:Zelmoor Driver for Windows"

/* Installable-driver messages (DRIVERPROC). */
#define DRV_LOAD 1
#define DRV_ENABLE 2
#define DRV_OPEN 3
#define DRV_CLOSE 4
#define DRV_DISABLE 5
#define DRV_FREE 6
#define DRV_CONFIGURE 7
#define DRV_QUERYCONFIGURE 8
#define DRV_INSTALL 9
#define DRV_REMOVE 10

/* Results of DRV_CONFIGURE, DRV_INSTALL and DRV_REMOVE. */
#define DRVCNF_CANCEL 0
#define DRVCNF_OK 1
#define DRVCNF_RESTART 2

/* Results shared by the message functions. */
#define ZAZO_RESULT_OK 0
#define ZAZO_RESULT_QUERY 1
#define ZAZO_RESULT_BAD_DEVICE 2
#define ZAZO_RESULT_UNSUPPORTED 11

/* ROTORMESSAGE messages. */
#define ROTOR_QUERY 1
#define ROTOR_START_TRACKING 2
#define ROTOR_STOP_TRACKING 3
#define ROTOR_SET_TARGET 4   /* param1 azimuth, param2 elevation: signed degrees, low 16 bits */
#define ROTOR_GET_POSITION 5 /* param1, param2: int16_t* receiving azimuth and elevation */

/* RotorStatus bits; no other bit is ever set. */
#define STALL_ELEV 0x1000
#define STALL_AZIM 0x2000

/* RADIOMESSAGE messages. */
#define RADIO_QUERY 1
#define RADIO_OPEN 2 /* band request: a BandMask; 0 means 0x0102 */
#define RADIO_CLOSE 3
#define RADIO_SET_FREQUENCY 4 /* param1 receive Hz, param2 transmit Hz (low 32 bits) */
#define RADIO_GET_FREQUENCY 5 /* param1, param2: uint32_t* receiving receive and transmit Hz */
#define RADIO_SET_MODE 6      /* param1 receive mode, param2 transmit mode */
#define RADIO_GET_MODE 7      /* param1, param2: uint32_t* receiving receive and transmit mode */

/* BandMask: transmit bands in the high byte, receive bands in the low byte. */
#define BAND_RX_144 0x0001
#define BAND_RX_430 0x0002
#define BAND_RX_1200 0x0004
#define BAND_RX_2400 0x0008
#define BAND_TX_144 0x0100
#define BAND_TX_430 0x0200
#define BAND_TX_1200 0x0400
#define BAND_TX_2400 0x0800

/* Mode codes of RADIO_SET_MODE. */
#define RADIO_MODE_FM 0x0001
#define RADIO_MODE_USB 0x0002
#define RADIO_MODE_LSB 0x0004
#define RADIO_MODE_CW 0x0008
#define RADIO_MODE_NFM 0x1001
#define RADIO_MODE_NCW 0x1008

/* The platform services handed to LIBRARYINIT. Defined by the C++ side
 * (src/platform/platform.h); a C host only passes the pointer along. */
struct ZazoPlatform;

/* Called once by the loader before any other entry point. The services must
 * outlive the library (until after WEP). Returns 1; returns 0 and builds no
 * driver when `platform` is null or lacks ports, gate, timers or profile.
 * A second call changes nothing and returns 1.
 *
 * Before a successful LIBRARYINIT the other entry points do nothing and
 * return a neutral value: DRIVERPROC 0 (every message fails, DRV_LOAD
 * included), ROTORMESSAGE and RADIOMESSAGE ZAZO_RESULT_BAD_DEVICE (there is
 * no device yet), CONFIGDLGPROC 0 (message not handled), WEP 1. */
int16_t LIBRARYINIT(uint16_t instance, const struct ZazoPlatform* platform);

/* Exit procedure; returns 1 and does nothing else. */
int16_t WEP(int16_t exit_type);

int32_t DRIVERPROC(uint32_t driver_id, uint16_t driver_handle, uint16_t message, intptr_t lparam1,
                   intptr_t lparam2);

int16_t CONFIGDLGPROC(uint16_t dialog, uint16_t message, uint16_t wparam, intptr_t lparam);

void ZLMTICK(uint16_t timer_id, uint16_t message, uint32_t user, uint32_t dw1, uint32_t dw2);

uint16_t ROTORMESSAGE(uint16_t device, uint16_t message, intptr_t param1, intptr_t param2);

int16_t RADIOMESSAGE(uint16_t device, uint16_t message, intptr_t param1, intptr_t param2,
                     uint16_t band_request, uint16_t reserved);

#ifdef __cplusplus
}
#endif

#endif /* ZAZO_ZAZO_H_ */
