#ifndef ZAZO_HOST_ZAZOD_DRIVER_DRIVER_LANE_H_
#define ZAZO_HOST_ZAZOD_DRIVER_DRIVER_LANE_H_

#include <functional>

#include "host/zazod/driver/driver_snapshot.h"
#include "host/zazod/net/handler_memory.h"

namespace zazo::zazod {

// One request's work for the driver thread. Its submitter owns it and
// reuses it for the next request once Finished has been called (a
// connection has at most one request at the driver at a time).
class DriverJob {
 public:
  // On the driver thread: makes the driver calls and writes the reply.
  virtual void Run() = 0;
  // On the driver thread, after Run and the snapshot's publication: hands
  // the result back to whoever waits for it. The job may be reused from
  // the moment this is entered.
  virtual void Finished() = 0;
  // What Run may change, so that the publication after it reads only that
  // from the driver.
  virtual unsigned touched() const { return kAllParts; }

  HandlerMemory& memory() { return memory_; }

 protected:
  ~DriverJob() = default;

 private:
  HandlerMemory memory_;  // the queued job's own operation, reused
};

// How the protocol servers reach the driver without calling it: what
// changes something is submitted and runs on the driver thread, one job at
// a time in the order submitted (across every connection and protocol);
// what only reads is answered from the snapshot the driver thread last
// published. Every method may be called from any thread.
//
// zazod's lane queues onto the driver thread (ThreadedDriverLane); tests
// and fuzzers run everything on the calling thread (InlineDriverLane).
class DriverLane {
 public:
  virtual void Submit(DriverJob& job) = 0;
  // Work with no reply (a session's end), run after everything submitted
  // before it. May allocate: not for the steady request path.
  virtual void Post(std::function<void()> work) = 0;
  // The driver's last report. `position`: whether the reader needs the
  // rotor's position (an inline lane reads it from the driver only then).
  virtual DriverSnapshot Snapshot(bool position = true) = 0;
  // Publishes the snapshot again, reading from the driver only `parts`
  // (DriverParts; 0: none, only what moves by itself, the simulated board).
  // Driver thread only.
  virtual void Republish(unsigned parts) = 0;

 protected:
  ~DriverLane() = default;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DRIVER_DRIVER_LANE_H_
