#pragma once

#include <atomic>
#include <cstddef>

namespace fenwa::proxy {

// What a group of connections, such as those of the network through a shared inbound, may hold in buffers at
// first. A stalled download holds a block of its bytes, so thousands of them would otherwise hold hundreds of
// megabytes of the process.
inline constexpr size_t kSharedBuffers = size_t{64} << 20;

// The bytes that the buffers of one group of connections hold, in the whole process, and how many they may
// hold. A buffer charged to a share counts in it until it is freed, wherever it goes on the way. While the
// share is full, the group's readers take a crumb at a time: each connection still gets on, slowly, but holds
// no more than a crumb on each of its steps, and the rest of what the group's peers send waits in the
// system's buffers. The connections of other groups, and of none, read as before.
class BufferShare {
 public:
  // What a reader of the group takes at once while the share is full: a block of the smallest size.
  static constexpr size_t kCrumb = 1024;

  explicit BufferShare(size_t bound) : bound_(bound) {}
  BufferShare(const BufferShare&) = delete;
  BufferShare& operator=(const BufferShare&) = delete;

  size_t Held() const { return held_.load(std::memory_order_relaxed); }
  size_t Bound() const { return bound_.load(std::memory_order_relaxed); }
  void SetBound(size_t bound) { bound_.store(bound, std::memory_order_relaxed); }
  bool Full() const { return Held() >= Bound(); }

  // Whether a reader charged to `share` is to take a crumb.
  static bool Crumbs(const BufferShare* share) { return share && share->Full(); }

 private:
  friend class Buffer;

  void charge(size_t bytes) { held_.fetch_add(bytes, std::memory_order_relaxed); }
  void free(size_t bytes) { held_.fetch_sub(bytes, std::memory_order_relaxed); }

  std::atomic<size_t> held_{0};
  std::atomic<size_t> bound_;
};

}  // namespace fenwa::proxy
