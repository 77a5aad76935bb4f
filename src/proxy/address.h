#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/ip.h"

namespace fenwa::proxy {

enum class Network { Tcp, Udp };

// One end of a socket.
struct Endpoint {
  IP Ip;
  uint16_t Port = 0;

  std::string String() const;
  auto operator<=>(const Endpoint&) const = default;
};

// Where a connection is going: a name that nobody has looked up yet, or else an IP address.
struct Address {
  std::string Name;
  IP Ip;  // Counts only when there is no name.
  uint16_t Port = 0;

  // `host` is a name or an IP address. None for a name that is empty, longer than 255 bytes, or holds a blank
  // or a control character: it could not be put into a proxy request or a log line safely.
  static std::optional<Address> From(std::string_view host, uint16_t port);
  static Address From(const Endpoint& endpoint) { return {{}, endpoint.Ip, endpoint.Port}; }

  bool IsName() const { return !Name.empty(); }
  std::string Host() const { return IsName() ? Name : Ip.String(); }
  std::string String() const;  // "host:port"
  auto operator<=>(const Address&) const = default;
};

}  // namespace fenwa::proxy
