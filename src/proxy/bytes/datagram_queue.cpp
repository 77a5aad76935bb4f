#include "proxy/bytes/datagram_queue.h"

namespace fenwa::proxy {
namespace {

constexpr size_t kMaxQueued = 128;
constexpr size_t kMaxQueuedBytes = 256 * 1024;

}  // namespace

void DatagramQueue::Push(std::string_view datagram) {
  if (queue_.size() == kMaxQueued || bytes_ + datagram.size() > kMaxQueuedBytes) return;
  queue_.emplace_back(datagram);
  bytes_ += datagram.size();
  arrived_.Set();
}

Buffer DatagramQueue::Pop() {
  Buffer datagram = std::move(queue_.front());
  queue_.erase(queue_.begin());
  bytes_ -= datagram.Size();
  return datagram;
}

Task<> DatagramQueue::Arrival() {
  arrived_.Reset();
  co_await arrived_.Wait();
}

}  // namespace fenwa::proxy
