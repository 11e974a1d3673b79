#ifndef ZAZO_HOST_ZAZOD_DRIVER_SIMULATOR_VIEW_H_
#define ZAZO_HOST_ZAZOD_DRIVER_SIMULATOR_VIEW_H_

#include "host/zazod/driver/driver_snapshot.h"
#include "platform/interrupt_gate.h"
#include "sim/simulated_board.h"
#include "sim/simulated_serial.h"

namespace zazo::zazod {

// The simulated board as the setup page shows it, read into the snapshot
// on the driver thread: the rotor tick reads the same simulated rotor from
// the timer thread, so it is read under the interrupt gate, held for this
// short read only. No other thread reads the board.
//
// `board`, `serial` (null: no overruns to show) and `gate` must outlive it.
class SimulatorView {
 public:
  SimulatorView(sim::SimulatedBoard& board, const sim::SimulatedSerial* serial, InterruptGate& gate)
      : board_(board), serial_(serial), gate_(gate) {}

  // Driver thread only.
  void Read(DriverSnapshot::Sim& out) const;

 private:
  sim::SimulatedBoard& board_;
  const sim::SimulatedSerial* serial_;
  InterruptGate& gate_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DRIVER_SIMULATOR_VIEW_H_
