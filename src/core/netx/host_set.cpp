#include "core/netx/host_set.h"

#include "base/text.h"
#include "base/url.h"

namespace fenwa::netx {

void HostSet::Register(std::span<const std::string> addresses) {
  const std::lock_guard lock(mutex_);
  for (const std::string& address : addresses) {
    if (std::string host = HostOf(Trim(address)); !host.empty()) hosts_.insert(std::move(host));
  }
}

std::vector<std::string> HostSet::All() const {
  const std::lock_guard lock(mutex_);
  return {hosts_.begin(), hosts_.end()};
}

bool HostSet::Contains(std::string_view host) const {
  const std::lock_guard lock(mutex_);
  return hosts_.contains(Lower(host));
}

}  // namespace fenwa::netx
