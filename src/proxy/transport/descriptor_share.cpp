#include "proxy/transport/descriptor_share.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>

#include "base/unique_fd.h"

namespace fenwa::proxy {
namespace {

// Of the descriptors, kept from proxied connections: an eighth, and no fewer than this unless the limit is
// tiny.
constexpr int kLeastReserve = 64;

// The limit is read each time, since the program may raise it after the instance has started.
int shareEnd(Clients clients) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return INT_MAX;
  const int total = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, INT_MAX));
  if (clients == Clients::Neighbours) return total / 2;
  return total - std::max(total / 8, std::min(kLeastReserve, total / 4));
}

}  // namespace

bool InShare(int descriptor, Clients clients) { return descriptor < shareEnd(clients); }

bool ShareHasRoom(Clients clients) {
  const UniqueFd lowestFree(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  return lowestFree && InShare(lowestFree.Get(), clients);
}

}  // namespace fenwa::proxy
