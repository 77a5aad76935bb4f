#include "proxy/address.h"

#include <algorithm>

namespace fenwa::proxy {

std::string Endpoint::String() const { return HostPort{Ip.String(), Port}.String(); }

std::optional<Address> Address::From(std::string_view host, uint16_t port) {
  const auto unsafe = [](unsigned char c) { return c <= ' ' || c == 0x7f; };
  if (host.empty() || host.size() > 255 || std::ranges::any_of(host, unsafe)) return std::nullopt;
  if (const auto ip = IP::Parse(host)) return Address{{}, ip->Unmap(), port};
  return Address{std::string(host), {}, port};
}

std::string Address::String() const { return HostPort{Host(), Port}.String(); }

}  // namespace fenwa::proxy
