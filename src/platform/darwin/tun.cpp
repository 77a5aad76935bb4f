#include "platform/tun.h"

#include <fcntl.h>
#include <net/if.h>
#include <net/if_dl.h>
#include <net/if_utun.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/kern_control.h>
#include <sys/socket.h>
#include <sys/sys_domain.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>

namespace fenwa::platform {
namespace {

// The kernel's request for a new IPv6 address. The headers that declare it are not part of every SDK.
struct Ipv6Alias {
  char name[IFNAMSIZ];
  sockaddr_in6 address;
  sockaddr_in6 peer;
  sockaddr_in6 mask;
  int flags;
  time_t expires;
  time_t preferredUntil;
  uint32_t validSeconds;
  uint32_t preferredSeconds;
};
static_assert(sizeof(Ipv6Alias) == 128);
constexpr unsigned long kAddIpv6Address = _IOW('i', 26, Ipv6Alias);
constexpr int kNoDuplicateDetection = 0x20;
constexpr uint32_t kForever = 0xffffffff;

sockaddr_in ipv4(const IP& address) {
  sockaddr_in result{.sin_len = sizeof result, .sin_family = AF_INET};
  std::memcpy(&result.sin_addr, address.Bytes().data(), sizeof result.sin_addr);
  return result;
}

sockaddr_in6 ipv6(const IP& address) {
  sockaddr_in6 result{.sin6_len = sizeof result, .sin6_family = AF_INET6};
  std::memcpy(&result.sin6_addr, address.Bytes().data(), sizeof result.sin6_addr);
  return result;
}

IP maskOf(const IPPrefix& prefix) {
  std::array<uint8_t, 16> ones;
  ones.fill(0xff);
  return IP::FromBytes({ones.data(), prefix.Address.Bytes().size()})->Masked(prefix.Bits);
}

Result<> control(int family, unsigned long command, void* request, std::string_view what) {
  const UniqueFd socket(::socket(family, SOCK_DGRAM, 0));
  if (!socket || ::ioctl(socket.Get(), command, request) != 0) return FailErrno(what);
  return {};
}

struct Device {
  UniqueFd fd;
  std::string name;
};

Result<Device> createDevice() {
  UniqueFd device(::socket(PF_SYSTEM, SOCK_DGRAM, SYSPROTO_CONTROL));
  if (!device || ::fcntl(device.Get(), F_SETFD, FD_CLOEXEC) != 0) return FailErrno("open control socket");
  ctl_info info = {};
  std::string_view(UTUN_CONTROL_NAME).copy(info.ctl_name, sizeof info.ctl_name - 1);
  if (::ioctl(device.Get(), CTLIOCGINFO, &info) != 0) return FailErrno("find the utun control");

  // Unit 0 asks for the first free device.
  const sockaddr_ctl unit{
      .sc_len = sizeof unit, .sc_family = AF_SYSTEM, .ss_sysaddr = AF_SYS_CONTROL, .sc_id = info.ctl_id};
  char name[IFNAMSIZ] = {};
  socklen_t size = sizeof name;
  if (::connect(device.Get(), reinterpret_cast<const sockaddr*>(&unit), sizeof unit) != 0 ||
      ::getsockopt(device.Get(), SYSPROTO_CONTROL, UTUN_OPT_IFNAME, name, &size) != 0 ||
      ::fcntl(device.Get(), F_SETFL, O_NONBLOCK) != 0) {
    return FailErrno("create device");
  }
  return Device{std::move(device), name};
}

Result<> setMtu(const std::string& device, int mtu) {
  ifreq request = {};
  device.copy(request.ifr_name, IFNAMSIZ - 1);
  request.ifr_mtu = mtu;
  return control(AF_INET, SIOCSIFMTU, &request, "set MTU");
}

Result<> addAddress(const std::string& device, const IPPrefix& prefix) {
  if (prefix.Address.Is6()) {
    Ipv6Alias alias{.address = ipv6(prefix.Address),
                    .mask = ipv6(maskOf(prefix)),
                    .flags = kNoDuplicateDetection,
                    .validSeconds = kForever,
                    .preferredSeconds = kForever};
    device.copy(alias.name, IFNAMSIZ - 1);
    return control(AF_INET6, kAddIpv6Address, &alias, "add address");
  }
  ifaliasreq alias = {};
  device.copy(alias.ifra_name, IFNAMSIZ - 1);
  const sockaddr_in address = ipv4(prefix.Address), mask = ipv4(maskOf(prefix));
  std::memcpy(&alias.ifra_addr, &address, sizeof address);
  std::memcpy(&alias.ifra_broadaddr, &address, sizeof address);  // A point-to-point link must name a peer.
  std::memcpy(&alias.ifra_mask, &mask, sizeof mask);
  return control(AF_INET, SIOCAIFADDR, &alias, "add address");
}

// Each of the three addresses is a multiple of four bytes long, so the message needs no padding.
template <class Address>
bool writeRoute(int socket, unsigned index, const Address& destination, const Address& mask) {
  struct {
    rt_msghdr header;
    Address destination;
    sockaddr_dl gateway;
    Address mask;
  } message{.destination = destination, .mask = mask};
  message.header.rtm_msglen = sizeof message;
  message.header.rtm_version = RTM_VERSION;
  message.header.rtm_type = RTM_ADD;
  message.header.rtm_flags = RTF_UP | RTF_STATIC;
  message.header.rtm_addrs = RTA_DST | RTA_GATEWAY | RTA_NETMASK;
  message.gateway.sdl_len = sizeof message.gateway;
  message.gateway.sdl_family = AF_LINK;
  message.gateway.sdl_index = static_cast<u_short>(index);
  return ::write(socket, &message, sizeof message) >= 0;
}

Result<> addRoutes(const std::string& device, const std::vector<IPPrefix>& routes) {
  const UniqueFd socket(::socket(PF_ROUTE, SOCK_RAW, AF_UNSPEC));
  if (!socket) return FailErrno("open routing socket");
  const unsigned index = ::if_nametoindex(device.c_str());
  for (const IPPrefix& route : routes) {
    const bool added = route.Address.Is4()
                           ? writeRoute(socket.Get(), index, ipv4(route.Address), ipv4(maskOf(route)))
                           : writeRoute(socket.Get(), index, ipv6(route.Address), ipv6(maskOf(route)));
    if (!added) return FailErrno("add route");
  }
  return {};
}

// Every packet on the device follows its address family, as four bytes in network order.
ssize_t withoutFamily(ssize_t length) { return length < 0 ? length : std::max<ssize_t>(length - 4, 0); }

}  // namespace

Result<UniqueFd> OpenTun(int mtu, const std::vector<IPPrefix>& addresses,
                         const std::vector<IPPrefix>& routes) {
  auto device = createDevice();
  if (!device) return Fail(device.error());
  if (auto set = setMtu(device->name, mtu); !set) return Fail(set.error());
  for (const IPPrefix& address : addresses) {
    if (auto added = addAddress(device->name, address); !added) return Fail(added.error());
  }
  if (auto added = addRoutes(device->name, routes); !added) return Fail(added.error());
  return std::move(device->fd);
}

bool TunHeader::PartialChecksum() const { return false; }

ssize_t ReadTun(int device, std::span<uint8_t> packet, TunHeader& /*header*/) {
  uint32_t family = 0;
  const iovec parts[] = {{&family, sizeof family}, {packet.data(), packet.size()}};
  return withoutFamily(::readv(device, parts, 2));
}

ssize_t WriteTun(int device, std::span<const uint8_t> packet, const TunHeader& /*header*/) {
  uint32_t family = htonl(!packet.empty() && packet[0] >> 4 == 6 ? AF_INET6 : AF_INET);
  const iovec parts[] = {{&family, sizeof family}, {const_cast<uint8_t*>(packet.data()), packet.size()}};
  return withoutFamily(::writev(device, parts, 2));
}

}  // namespace fenwa::platform
