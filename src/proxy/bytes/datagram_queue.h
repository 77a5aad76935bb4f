#pragma once

#include <string_view>
#include <vector>

#include "proxy/async/event.h"
#include "proxy/bytes/buffer.h"

namespace fenwa::proxy {

// Datagrams that have arrived for a reader that has not taken them yet. It holds at most 128 of them and
// 256 KiB: a datagram beyond that is dropped, as the network would drop it.
class DatagramQueue {
 public:
  bool Empty() const { return queue_.empty(); }
  void Push(std::string_view datagram);
  // The oldest; the queue must not be empty.
  Buffer Pop();
  // Returns after the next `Push` or `Wake`.
  Task<> Arrival();
  // Lets the reader look again at whatever else it waits for.
  void Wake() { arrived_.Set(); }

 private:
  std::vector<Buffer> queue_;  // Short, and unlike a deque it never allocates once it has grown.
  size_t bytes_ = 0;
  Event arrived_;
};

}  // namespace fenwa::proxy
