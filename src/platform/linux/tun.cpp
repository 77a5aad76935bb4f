#include "platform/tun.h"

#include <fcntl.h>
#include <linux/if_tun.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cstring>

namespace fenwa::platform {
namespace {

// From <linux/virtio_net.h>, which C++ cannot include: the header is 10 bytes, and its first holds the flags.
constexpr int kHeaderSize = 10;
constexpr uint8_t kNeedsChecksum = 1;

// One change asked of the kernel over a routing socket.
class Request {
 public:
  template <class Body>
  Request(uint16_t type, int flags, const Body& body) {
    const nlmsghdr header{.nlmsg_type = type,
                          .nlmsg_flags = static_cast<uint16_t>(NLM_F_REQUEST | NLM_F_ACK | flags)};
    append(&header, sizeof header);
    append(&body, sizeof body);
  }

  Request& With(uint16_t type, const IP& address) {
    return with(type, address.Bytes().data(), address.Bytes().size());
  }
  Request& With(uint16_t type, uint32_t number) { return with(type, &number, sizeof number); }

  Result<> Send(int socket, std::string_view what) {
    const auto length = static_cast<uint32_t>(bytes_.size());
    std::memcpy(bytes_.data(), &length, sizeof length);
    struct {
      nlmsghdr header;
      nlmsgerr outcome;
    } answer{};
    if (::send(socket, bytes_.data(), bytes_.size(), 0) < 0 ||
        ::recv(socket, &answer, sizeof answer, 0) < 0) {
      return FailErrno(what);
    }
    if (answer.outcome.error != 0) return FailErrno(what, -answer.outcome.error);
    return {};
  }

 private:
  Request& with(uint16_t type, const void* value, size_t size) {
    const rtattr attribute{.rta_len = static_cast<uint16_t>(RTA_LENGTH(size)), .rta_type = type};
    append(&attribute, sizeof attribute);
    append(value, size);
    return *this;
  }

  void append(const void* data, size_t size) {
    bytes_.append(static_cast<const char*>(data), size);
    bytes_.resize(NLMSG_ALIGN(bytes_.size()));
  }

  std::string bytes_;
};

uint8_t familyOf(const IPPrefix& prefix) { return prefix.Address.Is4() ? AF_INET : AF_INET6; }

Result<> bringUp(int socket, uint32_t index, int mtu) {
  constexpr uint32_t kQueuedPackets = 4096;
  const ifinfomsg link{.ifi_index = static_cast<int>(index), .ifi_flags = IFF_UP, .ifi_change = IFF_UP};
  return Request(RTM_NEWLINK, 0, link)
      .With(IFLA_MTU, mtu)
      .With(IFLA_TXQLEN, kQueuedPackets)
      .Send(socket, "bring up");
}

Result<> addAddress(int socket, uint32_t index, const IPPrefix& prefix) {
  const ifaddrmsg address{.ifa_family = familyOf(prefix),
                          .ifa_prefixlen = static_cast<uint8_t>(prefix.Bits),
                          .ifa_flags = IFA_F_NODAD,
                          .ifa_index = index};
  return Request(RTM_NEWADDR, NLM_F_CREATE, address)
      .With(IFA_LOCAL, prefix.Address)
      .Send(socket, "add address");
}

Result<> addRoute(int socket, uint32_t index, const IPPrefix& prefix) {
  const rtmsg route{.rtm_family = familyOf(prefix),
                    .rtm_dst_len = static_cast<uint8_t>(prefix.Bits),
                    .rtm_table = RT_TABLE_MAIN,
                    .rtm_protocol = RTPROT_STATIC,
                    .rtm_scope = RT_SCOPE_LINK,
                    .rtm_type = RTN_UNICAST};
  return Request(RTM_NEWROUTE, NLM_F_CREATE, route)
      .With(RTA_DST, prefix.Address)
      .With(RTA_OIF, index)
      .Send(socket, "add route");
}

}  // namespace

Result<UniqueFd> OpenTun(int mtu, const std::vector<IPPrefix>& addresses,
                         const std::vector<IPPrefix>& routes) {
  UniqueFd device(::open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC));
  if (!device) return FailErrno("open /dev/net/tun");
  ifreq request = {};
  std::string_view("utun%d").copy(request.ifr_name, IFNAMSIZ - 1);
  request.ifr_flags = IFF_TUN | IFF_NO_PI | IFF_VNET_HDR;
  if (::ioctl(device.Get(), TUNSETIFF, &request) != 0) return FailErrno("create device");
  // Large segments and unfinished checksums spare both stacks the work on each packet of the MTU. Without
  // them the header still comes, and says that the packet is complete.
  static_assert(kHeaderSize == sizeof(TunHeader::Bytes));
  if (::ioctl(device.Get(), TUNSETVNETHDRSZ, &kHeaderSize) != 0) return FailErrno("set packet header");
  ::ioctl(device.Get(), TUNSETOFFLOAD, TUN_F_CSUM | TUN_F_TSO4 | TUN_F_TSO6);

  const UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!socket) return FailErrno("open routing socket");
  const uint32_t index = ::if_nametoindex(request.ifr_name);
  if (auto up = bringUp(socket.Get(), index, mtu); !up) return Fail(up.error());
  for (const IPPrefix& address : addresses) {
    if (auto added = addAddress(socket.Get(), index, address); !added) return Fail(added.error());
  }
  for (const IPPrefix& route : routes) {
    if (auto added = addRoute(socket.Get(), index, route); !added) return Fail(added.error());
  }
  return device;
}

bool TunHeader::PartialChecksum() const { return (Bytes[0] & kNeedsChecksum) != 0; }

ssize_t ReadTun(int device, std::span<uint8_t> packet, TunHeader& header) {
  const iovec parts[] = {{header.Bytes.data(), header.Bytes.size()}, {packet.data(), packet.size()}};
  const ssize_t length = ::readv(device, parts, 2);
  return length < 0 ? length : std::max<ssize_t>(length - std::ssize(header.Bytes), 0);
}

ssize_t WriteTun(int device, std::span<const uint8_t> packet, const TunHeader& header) {
  const iovec parts[] = {{const_cast<uint8_t*>(header.Bytes.data()), header.Bytes.size()},
                         {const_cast<uint8_t*>(packet.data()), packet.size()}};
  const ssize_t length = ::writev(device, parts, 2);
  return length < 0 ? length : std::max<ssize_t>(length - std::ssize(header.Bytes), 0);
}

}  // namespace fenwa::platform
