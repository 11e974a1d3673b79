#ifndef ZAZO_HOST_ZAZOD_DRIVER_THREADED_DRIVER_LANE_H_
#define ZAZO_HOST_ZAZOD_DRIVER_THREADED_DRIVER_LANE_H_

#include <atomic>
#include <functional>

#include "host/zazod/driver/driver_lane.h"
#include "host/zazod/driver/snapshot_publisher.h"
#include "host/zazod/net/boost_asio.h"
#include "host/zazod/net/handler_memory.h"

namespace zazo::zazod {

// zazod's DriverLane: jobs are posted to the io_context that the driver
// thread runs (alone), so they run one at a time in the order posted, also
// from inside a modal dialog's nested loop, which runs the same context.
// After each job the snapshot is published again, before the job is told it
// finished, so a client that reads right after its change sees it.
//
// PublishSoon, for the timer thread after each tick, asks the driver
// thread for a fresh snapshot; requests that come while one is pending
// share it. Nothing on these paths allocates.
class ThreadedDriverLane final : public DriverLane {
 public:
  ThreadedDriverLane(boost::asio::io_context& driver_io, SnapshotPublisher::Parts parts)
      : io_(driver_io), publisher_(parts, lock_) {}

  void Submit(DriverJob& job) override {
    boost::asio::post(io_, BindMemory(job.memory(), [this, &job] {
                        job.Run();
                        publisher_.Publish();
                        job.Finished();
                      }));
  }
  void Post(std::function<void()> work) override {
    boost::asio::post(io_, [this, work = std::move(work)] {
      work();
      publisher_.Publish();
    });
  }
  DriverSnapshot Snapshot(bool) override { return lock_.Read(); }

  // Any thread.
  void PublishSoon() {
    if (publish_pending_.exchange(true, std::memory_order_acq_rel)) return;
    boost::asio::post(io_, BindMemory(publish_memory_, [this] {
                        publish_pending_.store(false, std::memory_order_release);
                        publisher_.Publish(true, true);
                      }));
  }
  // Driver thread only.
  SnapshotPublisher& publisher() { return publisher_; }
  const DriverSnapshotLock& lock() const { return lock_; }

 private:
  boost::asio::io_context& io_;
  DriverSnapshotLock lock_;
  SnapshotPublisher publisher_;
  std::atomic<bool> publish_pending_{false};
  HandlerMemory publish_memory_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_DRIVER_THREADED_DRIVER_LANE_H_
