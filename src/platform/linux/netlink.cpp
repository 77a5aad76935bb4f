/*
 * Walks netlink messages and their attributes in place. The pointers and spans returned lead into
 * the caller's datagram, so they hold only while it lives unchanged.
 */
#include "platform/linux/netlink.h"

#include <net/if.h>

namespace fenwa::platform::netlink {

std::vector<const nlmsghdr*> Messages(const Datagram& datagram, size_t size) {
  std::vector<const nlmsghdr*> messages;
  for (size_t at = 0; at + sizeof(nlmsghdr) <= size;) {
    const auto* message = reinterpret_cast<const nlmsghdr*>(datagram.Bytes + at);
    // A length below the header's could keep the walk on one spot, and one past the end would
    // reach beyond what arrived, so either ends it.
    if (message->nlmsg_len < sizeof(nlmsghdr) || at + message->nlmsg_len > size) break;
    messages.push_back(message);
    // Messages start on four-byte boundaries: after one of 30 bytes the next lies 32 further on.
    at += NLMSG_ALIGN(message->nlmsg_len);
  }
  return messages;
}

std::span<const uint8_t> Attribute(const nlmsghdr& message, size_t bodySize, unsigned type) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&message);
  for (size_t at = NLMSG_SPACE(bodySize); at + sizeof(rtattr) <= message.nlmsg_len;) {
    const auto* attribute = reinterpret_cast<const rtattr*>(bytes + at);
    if (attribute->rta_len < sizeof(rtattr) || at + attribute->rta_len > message.nlmsg_len) break;
    if (attribute->rta_type == type)
      return {bytes + at + sizeof(rtattr), attribute->rta_len - sizeof(rtattr)};
    at += RTA_ALIGN(attribute->rta_len);
  }
  return {};
}

std::string InterfaceName(unsigned index) {
  char name[IF_NAMESIZE];
  return ::if_indextoname(index, name) ? name : "";
}

}  // namespace fenwa::platform::netlink
