#ifndef ZAZO_HOST_ZAZOD_NET_HANDLER_MEMORY_H_
#define ZAZO_HOST_ZAZOD_NET_HANDLER_MEMORY_H_

#include <atomic>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace zazo::zazod {

// Room for one pending Asio operation, reused from one request to the next
// so that the steady request path allocates nothing: Asio builds each
// operation (a read, a write, a post to another thread) in memory from the
// handler's associated allocator, and a handler bound with BindMemory takes
// it from here. One HandlerMemory serves one operation at a time; should a
// second be pending while the first is (or be too big), it comes from the
// heap instead, so nothing breaks, it only allocates.
//
// The operation may be built on one thread and freed on another (a post to
// the driver thread), hence the atomic flag.
class HandlerMemory {
 public:
  HandlerMemory() = default;
  HandlerMemory(const HandlerMemory&) = delete;
  HandlerMemory& operator=(const HandlerMemory&) = delete;

  void* Allocate(std::size_t size) {
    if (size <= sizeof storage_ && !in_use_.exchange(true, std::memory_order_acquire)) {
      return storage_;
    }
    return ::operator new(size);
  }
  void Deallocate(void* p) {
    if (p == storage_) {
      in_use_.store(false, std::memory_order_release);
    } else {
      ::operator delete(p);
    }
  }

 private:
  alignas(std::max_align_t) unsigned char storage_[256];
  std::atomic<bool> in_use_{false};
};

// The allocator Asio finds on a bound handler.
template <typename T>
class HandlerAllocator {
 public:
  using value_type = T;
  explicit HandlerAllocator(HandlerMemory& memory) : memory_(&memory) {}
  template <typename U>
  HandlerAllocator(const HandlerAllocator<U>& other) noexcept : memory_(other.memory_) {}

  T* allocate(std::size_t n) { return static_cast<T*>(memory_->Allocate(sizeof(T) * n)); }
  void deallocate(T* p, std::size_t) { memory_->Deallocate(p); }

  template <typename U>
  bool operator==(const HandlerAllocator<U>& other) const noexcept {
    return memory_ == other.memory_;
  }
  template <typename U>
  bool operator!=(const HandlerAllocator<U>& other) const noexcept {
    return memory_ != other.memory_;
  }

 private:
  template <typename>
  friend class HandlerAllocator;
  HandlerMemory* memory_;
};

// A handler whose operations live in a HandlerMemory.
template <typename Handler>
class MemoryBoundHandler {
 public:
  using allocator_type = HandlerAllocator<Handler>;

  MemoryBoundHandler(HandlerMemory& memory, Handler handler)
      : memory_(memory), handler_(std::move(handler)) {}

  allocator_type get_allocator() const noexcept { return allocator_type(memory_); }

  template <typename... Args>
  void operator()(Args&&... args) {
    handler_(std::forward<Args>(args)...);
  }

 private:
  HandlerMemory& memory_;
  Handler handler_;
};

template <typename Handler>
MemoryBoundHandler<std::decay_t<Handler>> BindMemory(HandlerMemory& memory, Handler&& handler) {
  return MemoryBoundHandler<std::decay_t<Handler>>(memory, std::forward<Handler>(handler));
}

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_NET_HANDLER_MEMORY_H_
