#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace fenwa {

// An IPv4 or IPv6 address. The default one is 0.0.0.0. IPv4 addresses sort before IPv6 ones.
class IP {
 public:
  // Without brackets, zone or port.
  static std::optional<IP> Parse(std::string_view text);
  // From 4 or 16 bytes in network order.
  static std::optional<IP> FromBytes(std::span<const uint8_t> bytes);

  bool Is4() const { return size_ == 4; }
  bool Is6() const { return size_ == 16; }
  int Bits() const { return size_ * 8; }
  std::span<const uint8_t> Bytes() const { return {bytes_, size_}; }
  std::string String() const;

  // The IPv4 address that an IPv6 address maps, else the address itself. The tests below look through a
  // mapping.
  IP Unmap() const;
  bool IsUnspecified() const;
  bool IsLoopback() const;
  bool IsPrivate() const;  // 10/8, 172.16/12, 192.168/16, fc00::/7
  bool IsLinkLocal() const;
  bool IsMulticast() const;

  // The first `bits` bits, with the others zero.
  IP Masked(int bits) const;

  auto operator<=>(const IP&) const = default;

 private:
  uint8_t size_ = 4;
  uint8_t bytes_[16] = {};  // The standard library of macOS 12 cannot order a std::array.
};

// A range of addresses in CIDR form.
struct IPPrefix {
  IP Address;  // as written: the bits beyond the prefix may be set
  int Bits = 0;

  // "address/bits"; a bare address is not a prefix.
  static std::optional<IPPrefix> Parse(std::string_view text);
  bool Contains(const IP& address) const;
  std::string String() const;

  auto operator<=>(const IPPrefix&) const = default;
};

struct HostPort {
  std::string Host;  // without brackets
  uint16_t Port = 0;

  // "host:port" or "[v6]:port". With a default port also a bare host or IPv6 address.
  static std::optional<HostPort> Parse(std::string_view text, std::optional<uint16_t> defaultPort = {});
  std::string String() const;

  auto operator<=>(const HostPort&) const = default;
};

}  // namespace fenwa
