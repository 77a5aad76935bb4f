#include "core/app/system/name_lookups.h"

#include <netdb.h>
#include <sys/socket.h>

#include "platform/socket_address.h"

namespace fenwa::app {
namespace {

// Blocks for as long as the system's resolver takes.
std::vector<IP> lookUp(const std::string& host) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return {};
  const std::unique_ptr<addrinfo, void (*)(addrinfo*)> owner(found, freeaddrinfo);
  std::vector<IP> addresses;
  for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
    if (const auto address = platform::AddressOf(entry->ai_addr)) addresses.push_back(*address);
  }
  return addresses;
}

}  // namespace

std::vector<IP> NameLookups::Find(const Context& ctx, const std::string& host) {
  std::unique_lock lock(mutex_);
  std::shared_ptr<Lookup>& going = going_[host];
  if (!going) {
    going = std::make_shared<Lookup>();
    const bool started = tasks_.Go([this, host, lookup = going](const Context&) {
      std::vector<IP> found = lookUp(host);
      const std::lock_guard ending(mutex_);
      lookup->Found = std::move(found);
      lookup->Ended = true;
      going_.erase(host);
      ended_.notify_all();
    });
    if (!started) {
      going_.erase(host);
      return {};
    }
  }
  const std::shared_ptr<Lookup> lookup = going;
  if (!ctx.Wait(lock, ended_, [&] { return lookup->Ended; })) return {};
  return lookup->Found;
}

}  // namespace fenwa::app
