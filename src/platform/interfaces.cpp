#include "platform/interfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <initializer_list>

#include "base/defer.h"
#include "base/unique_fd.h"
#include "platform/socket_address.h"

namespace fenwa::platform {
namespace {

bool startsWithAny(std::string_view name, std::initializer_list<std::string_view> prefixes) {
  return std::ranges::any_of(prefixes, [&](std::string_view prefix) { return name.starts_with(prefix); });
}

int mtuOf(int socket, const std::string& name) {
  ifreq request{};
  name.copy(request.ifr_name, IFNAMSIZ - 1);
  return ::ioctl(socket, SIOCGIFMTU, &request) == 0 ? request.ifr_mtu : 0;
}

}  // namespace

Result<std::vector<Interface>> Interfaces() {
  ifaddrs* entries = nullptr;
  if (::getifaddrs(&entries) != 0) return FailErrno("getifaddrs");
  const Defer release([entries] { ::freeifaddrs(entries); });
  const UniqueFd socket(::socket(AF_INET, SOCK_DGRAM, 0));

  std::vector<Interface> interfaces;
  for (const ifaddrs* entry = entries; entry; entry = entry->ifa_next) {
    const std::string name = entry->ifa_name;
    auto interface = std::ranges::find(interfaces, name, &Interface::Name);
    if (interface == interfaces.end()) {
      interface = interfaces.insert(interface, {.Name = name,
                                                .Mtu = mtuOf(socket.Get(), name),
                                                .Up = (entry->ifa_flags & IFF_UP) != 0,
                                                .Loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0});
    }
    if (const auto address = AddressOf(entry->ifa_addr)) {
      const sockaddr* mask = entry->ifa_netmask;
      interface->Addresses.push_back(
          {*address, mask ? PrefixBits(*mask, entry->ifa_addr->sa_family) : address->Bits()});
    }
  }
  return interfaces;
}

bool IsTunnel(std::string_view name) {
  return startsWithAny(name, {"utun", "tun", "tap", "ipsec", "ppp", "wg", "gif", "stf"});
}

bool IsPhysical(std::string_view name) {
  // After loopback: the links macOS keeps for AirDrop and its own chips, and those of virtual machines.
  return !name.empty() && !IsTunnel(name) &&
         !startsWithAny(name, {"lo", "awdl", "llw", "anpi", "feth", "vmenet", "vmnet", "vboxnet"});
}

std::string InterfaceTowards(const IP& destination) {
  // Connecting a datagram socket only makes the system choose a route and a source address.
  const SocketAddress remote(destination.Unmap(), 9);
  const UniqueFd socket(::socket(remote.Family(), SOCK_DGRAM, 0));
  sockaddr_storage local{};
  socklen_t size = sizeof local;
  if (!socket || ::connect(socket.Get(), remote.Data(), remote.Size()) != 0 ||
      ::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&local), &size) != 0) {
    return {};
  }
  const auto source = AddressOf(reinterpret_cast<sockaddr*>(&local));
  for (const Interface& interface : Interfaces().value_or(std::vector<Interface>())) {
    for (const IPPrefix& own : interface.Addresses) {
      if (own.Address == source) return interface.Name;
    }
  }
  return {};
}

}  // namespace fenwa::platform
