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

  // `host` is an IP address, in brackets or not, or a domain name: labels of 1 to 63 letters, digits, hyphens
  // and underscores, 253 bytes at most, and a final dot or none. A name in Unicode, as some clients send an
  // IDN, is taken in its A-label form. Anything else is none before anyone dials it or shows it: blanks,
  // controls, marks of direction and characters drawn as nothing would mislead a reader of a proxy request,
  // the connection list or a log line.
  static std::optional<Address> From(std::string_view host, uint16_t port);
  static Address From(const Endpoint& endpoint) { return {{}, endpoint.Ip, endpoint.Port}; }

  bool IsName() const { return !Name.empty(); }
  std::string Host() const { return IsName() ? Name : Ip.String(); }
  std::string String() const;  // "host:port"
  auto operator<=>(const Address&) const = default;
};

}  // namespace fenwa::proxy
