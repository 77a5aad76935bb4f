#include "proxy/transport/descriptor_share.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <utility>

#include "base/unique_fd.h"
#include "proxy/bytes/buffer_share.h"

namespace fenwa::proxy {
namespace {

// Of the descriptors, kept from proxied connections: an eighth, and no fewer than this unless the limit is
// tiny.
constexpr int kLeastReserve = 64;

std::atomic<int> held[2];
BufferShare buffers[2] = {BufferShare(kSharedBuffers), BufferShare(kSharedBuffers)};

std::atomic<int>& heldBy(Clients clients) { return held[static_cast<int>(clients)]; }

// The limit is read each time, since the program may raise it after the instance has started.
int limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return INT_MAX;
  return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, INT_MAX));
}

int proxiedEnd(int total) { return total - std::max(total / 8, std::min(kLeastReserve, total / 4)); }

// Other computers may hold half of the table, this computer's other users a quarter: what is left of the
// proxied part, an eighth at the least, stays the user's.
int shareOf(Clients clients, int total) { return clients == Clients::Neighbours ? total / 2 : total / 4; }

}  // namespace

BufferShare& BuffersOf(Clients clients) { return buffers[static_cast<int>(clients)]; }

bool InShare(int descriptor) { return descriptor < FirstOwnDescriptor(); }

int FirstOwnDescriptor() { return proxiedEnd(limit()); }

bool ShareHasRoom() {
  // A copy of an open descriptor takes the lowest free number, as a new file would, for a fraction of what
  // opening and closing a file costs: of the standard error, unless the process has closed it.
  UniqueFd lowestFree(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0));
  if (!lowestFree && errno == EBADF) lowestFree = UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  return lowestFree && InShare(lowestFree.Get());
}

std::optional<DescriptorClaim> DescriptorClaim::Take(Clients clients, int descriptors) {
  const int share = shareOf(clients, limit());
  std::atomic<int>& count = heldBy(clients);
  for (int now = count.load(std::memory_order_relaxed);;) {
    if (now + descriptors > share) return std::nullopt;
    if (count.compare_exchange_weak(now, now + descriptors, std::memory_order_relaxed))
      return DescriptorClaim(clients, descriptors);
  }
}

int DescriptorClaim::Held(Clients clients) { return heldBy(clients).load(std::memory_order_relaxed); }

DescriptorClaim::DescriptorClaim(DescriptorClaim&& other) noexcept
    : clients_(other.clients_), descriptors_(std::exchange(other.descriptors_, 0)) {}

DescriptorClaim& DescriptorClaim::operator=(DescriptorClaim&& other) noexcept {
  if (this != &other) {
    release();
    clients_ = other.clients_;
    descriptors_ = std::exchange(other.descriptors_, 0);
  }
  return *this;
}

DescriptorClaim::~DescriptorClaim() { release(); }

void DescriptorClaim::release() {
  if (descriptors_ > 0) heldBy(clients_).fetch_sub(std::exchange(descriptors_, 0), std::memory_order_relaxed);
}

}  // namespace fenwa::proxy
