/*
 * Copies the simulated rotor's state and the serial overrun counts into the snapshot; without a
 * serial, the overruns keep their earlier values.
 */
#include "host/zazod/driver/simulator_view.h"

#include <cmath>

namespace zazo::zazod {

void SimulatorView::Read(DriverSnapshot::Sim& out) const {
  out.present = true;
  if (serial_ != nullptr) {
    out.overruns[0] = serial_->overruns(0);
    out.overruns[1] = serial_->overruns(1);
  }
  GateLock lock(gate_);
  sim::RotorMechanics& rotor = board_.rotor();
  for (int i = 0; i < 2; ++i) {
    const sim::Axis axis = i == 0 ? sim::Axis::kAzimuth : sim::Axis::kElevation;
    DriverSnapshot::Sim::Axis& v = i == 0 ? out.azimuth : out.elevation;
    v.angle = rotor.angle(axis);
    v.heading = i == 0 ? rotor.heading() : v.angle;
    v.moving = rotor.moving(axis);
    // Thousandths away from unity: a factor of 1.025 gives 25. Rounding matters, since truncation
    // could turn 24.999 into 24.
    v.trim = static_cast<std::int16_t>(std::lround((rotor.output_trim(axis) - 1.0) * 1000.0));
  }
}

}  // namespace zazo::zazod
