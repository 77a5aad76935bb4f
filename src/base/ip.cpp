#include "base/ip.h"

#include <arpa/inet.h>

#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"

namespace fenwa {

std::optional<IP> IP::Parse(std::string_view text) {
  char terminated[INET6_ADDRSTRLEN] = {};
  if (text.size() >= sizeof terminated || text.contains('\0')) return std::nullopt;
  std::ranges::copy(text, terminated);
  IP address;
  address.size_ = text.contains(':') ? 16 : 4;
  if (::inet_pton(address.Is4() ? AF_INET : AF_INET6, terminated, address.bytes_) != 1) return std::nullopt;
  return address;
}

std::optional<IP> IP::FromBytes(std::span<const uint8_t> bytes) {
  if (bytes.size() != 4 && bytes.size() != 16) return std::nullopt;
  IP address;
  address.size_ = static_cast<uint8_t>(bytes.size());
  std::ranges::copy(bytes, address.bytes_);
  return address;
}

std::string IP::String() const {
  char text[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(Is4() ? AF_INET : AF_INET6, bytes_, text, sizeof text);
  return text;
}

IP IP::Unmap() const {
  constexpr std::array<uint8_t, 12> kMapped = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (Is4() || !std::ranges::equal(Bytes().first(12), kMapped)) return *this;
  return *FromBytes(Bytes().last(4));
}

bool IP::IsUnspecified() const {
  return std::ranges::all_of(Unmap().bytes_, [](uint8_t byte) { return byte == 0; });
}

bool IP::IsLoopback() const {
  const IP plain = Unmap();
  return plain.Is4() ? plain.bytes_[0] == 127 : bytes_[15] == 1 && Masked(120).IsUnspecified();
}

bool IP::IsPrivate() const {
  const IP plain = Unmap();
  const auto& b = plain.bytes_;
  if (plain.Is6()) return (b[0] & 0xFE) == 0xFC;
  return b[0] == 10 || (b[0] == 172 && (b[1] & 0xF0) == 16) || (b[0] == 192 && b[1] == 168);
}

bool IP::IsLinkLocal() const {
  const IP plain = Unmap();
  const auto& b = plain.bytes_;
  return plain.Is4() ? b[0] == 169 && b[1] == 254 : b[0] == 0xFE && (b[1] & 0xC0) == 0x80;
}

bool IP::IsMulticast() const {
  const IP plain = Unmap();
  return plain.Is4() ? (plain.bytes_[0] & 0xF0) == 0xE0 : bytes_[0] == 0xFF;
}

IP IP::Masked(int bits) const {
  IP masked = *this;
  for (uint8_t& byte : masked.bytes_) {
    byte &= static_cast<uint8_t>(0xFF00 >> std::clamp(bits, 0, 8));
    bits -= 8;
  }
  return masked;
}

std::optional<IPPrefix> IPPrefix::Parse(std::string_view text) {
  const auto halves = Cut(text, "/");
  if (!halves) return std::nullopt;
  const auto address = IP::Parse(halves->first);
  const auto bits = ParseInt<uint8_t>(halves->second);
  if (!address || !bits || *bits > address->Bits()) return std::nullopt;
  return IPPrefix{*address, *bits};
}

bool IPPrefix::Contains(const IP& address) const {
  return (Address.Is4() ? address.Unmap() : address).Masked(Bits) == Address.Masked(Bits);
}

std::string IPPrefix::String() const { return fmt::format("{}/{}", Address.String(), Bits); }

std::optional<HostPort> HostPort::Parse(std::string_view text, std::optional<uint16_t> defaultPort) {
  std::string_view host = text;
  std::optional<uint16_t> port = defaultPort;
  const size_t colon = text.rfind(':');
  if (colon != std::string_view::npos && (text.find(':') == colon || text.substr(0, colon).ends_with(']'))) {
    host = text.substr(0, colon);
    port = ParseInt<uint16_t>(text.substr(colon + 1));
  }
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  if (host.empty() || !port) return std::nullopt;
  return HostPort{std::string(host), *port};
}

std::string HostPort::String() const {
  return Host.contains(':') ? fmt::format("[{}]:{}", Host, Port) : fmt::format("{}:{}", Host, Port);
}

}  // namespace fenwa
