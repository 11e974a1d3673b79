#ifndef ZAZO_HOST_ZAZOD_SERIAL_ROTOR_COMMAND_H_
#define ZAZO_HOST_ZAZOD_SERIAL_ROTOR_COMMAND_H_

#include <optional>

namespace zazo::zazod {

// What one command of a serial rotor command set (GS-232, Easycomm) asks of
// the rotor, once its text has been parsed. The command sets differ in
// spelling and replies; what they can ask is this small list.
enum class SerialRotorOp {
  kNone,           // nothing for the rotor (blank, ignored, or refused)
  kReadPosition,   // the reply carries the position
  kSetTarget,      // azimuth and/or elevation; an axis left out keeps its target
  kStop,           // all stop
  kStopAzimuth,    //
  kStopElevation,  //
  kTurnRight,      // turn by hand, as with the controller's buttons: until a
  kTurnLeft,       // stop command or the end of the axis's travel
  kTurnUp,         //
  kTurnDown,       //
  kPark,           // to the park position
};

struct SerialRotorCommand {
  SerialRotorOp op = SerialRotorOp::kNone;
  std::optional<double> azimuth;    // kSetTarget only, degrees
  std::optional<double> elevation;  // kSetTarget only, degrees
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_SERIAL_ROTOR_COMMAND_H_
