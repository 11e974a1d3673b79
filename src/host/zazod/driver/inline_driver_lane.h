#ifndef ZAZO_HOST_ZAZOD_DRIVER_INLINE_DRIVER_LANE_H_
#define ZAZO_HOST_ZAZOD_DRIVER_INLINE_DRIVER_LANE_H_

#include <functional>
#include <utility>

#include "host/zazod/driver/driver_lane.h"
#include "host/zazod/driver/snapshot_publisher.h"

namespace zazo::zazod {

// A DriverLane without threads: jobs run at once on the caller's thread,
// and a snapshot is taken fresh when asked for. For unit tests and fuzz
// targets, which then see exactly the driver calls each request makes.
class InlineDriverLane final : public DriverLane {
 public:
  explicit InlineDriverLane(SnapshotPublisher::Parts parts) : publisher_(parts, lock_) {}

  void Submit(DriverJob& job) override {
    job.Run();
    job.Finished();
  }
  void Post(std::function<void()> work) override { work(); }
  void Republish(unsigned parts) override { publisher_.PublishParts(parts); }
  DriverSnapshot Snapshot(bool position) override {
    publisher_.Publish(position);
    return lock_.Read();
  }

 private:
  DriverSnapshotLock lock_;
  SnapshotPublisher publisher_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DRIVER_INLINE_DRIVER_LANE_H_
