#include "proxy/tun/packet.h"

#include <algorithm>

namespace fenwa::proxy {
namespace {

constexpr size_t kIpv4Header = 20, kIpv6Header = 40, kTcpHeader = 20, kUdpHeader = 8;
constexpr size_t kIpv4Checksum = 10, kTcpChecksum = 16, kUdpChecksum = 6;
constexpr uint8_t kTcp = 6, kUdp = 17, kHopLimit = 64;

uint16_t load16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

void store16(uint8_t* at, size_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}

uint64_t sum(std::span<const uint8_t> bytes) {
  uint64_t total = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) total += load16(&bytes[i]);
  if (bytes.size() % 2) total += uint64_t{bytes.back()} << 8;
  return total;
}

uint16_t fold(uint64_t total) {
  while (total >> 16) total = (total & 0xffff) + (total >> 16);
  return static_cast<uint16_t>(total);
}

uint16_t complement(uint64_t total) { return static_cast<uint16_t>(~fold(total)); }

// RFC 1624, equation 3.
void adjust(uint8_t* checksum, uint64_t before, uint64_t after) {
  store16(checksum, complement(uint64_t{complement(load16(checksum))} + complement(before) + after));
}

// The same for a sum that is not complemented.
void adjustSum(uint8_t* partial, uint64_t before, uint64_t after) {
  store16(partial, fold(uint64_t{load16(partial)} + complement(before) + after));
}

struct IpHeader {
  size_t length;
  size_t total;
  uint8_t protocol;
};

std::optional<IpHeader> readIpv4(std::span<const uint8_t> bytes) {
  if (bytes.size() < kIpv4Header) return {};
  const size_t length = (bytes[0] & 0x0f) * size_t{4};
  const bool fragment = load16(&bytes[6]) & 0x3fff;
  if (length < kIpv4Header || fragment) return {};
  return IpHeader{length, load16(&bytes[2]), bytes[9]};
}

std::optional<IpHeader> readIpv6(std::span<const uint8_t> bytes) {
  if (bytes.size() < kIpv6Header) return {};
  return IpHeader{kIpv6Header, kIpv6Header + load16(&bytes[4]), bytes[6]};
}

}  // namespace

std::optional<Packet> Packet::Parse(std::span<uint8_t> bytes) {
  const int version = bytes.empty() ? 0 : bytes[0] >> 4;
  const auto ip = version == 4 ? readIpv4(bytes) : version == 6 ? readIpv6(bytes) : std::nullopt;
  if (!ip || ip->total > bytes.size() || ip->length > ip->total) return {};

  const auto segment = bytes.subspan(ip->length, ip->total - ip->length);
  if (ip->protocol == kTcp && segment.size() >= kTcpHeader) {
    const size_t header = (segment[12] >> 4) * size_t{4};
    if (header < kTcpHeader || header > segment.size()) return {};
    return Packet(bytes.first(ip->total), ip->length, version == 6, true);
  }
  if (ip->protocol == kUdp && segment.size() >= kUdpHeader) {
    const size_t length = load16(&segment[4]);
    if (length < kUdpHeader || length > segment.size()) return {};
    return Packet(bytes.first(ip->length + length), ip->length, version == 6, false);
  }
  return {};
}

std::string_view Packet::UdpPayload() const {
  return std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size())
      .substr(transport_ + kUdpHeader);
}

void Packet::Redirect(const Endpoint& source, const Endpoint& destination, bool partialChecksum) {
  const auto ports = bytes_.subspan(transport_, 4);
  const uint64_t oldAddresses = sum(address(0)) + sum(address(1));
  const uint64_t oldPorts = sum(ports);

  std::ranges::copy(source.Ip.Bytes(), address(0).begin());
  std::ranges::copy(destination.Ip.Bytes(), address(1).begin());
  store16(&ports[0], source.Port);
  store16(&ports[2], destination.Port);

  const uint64_t addresses = sum(address(0)) + sum(address(1));
  if (!v6_) adjust(&bytes_[kIpv4Checksum], oldAddresses, addresses);
  if (partialChecksum) {
    adjustSum(&bytes_[transport_ + kTcpChecksum], oldAddresses, addresses);
  } else {
    adjust(&bytes_[transport_ + kTcpChecksum], oldAddresses + oldPorts, addresses + sum(ports));
  }
}

std::span<uint8_t> Packet::address(size_t side) const {
  return v6_ ? bytes_.subspan(8 + 16 * side, 16) : bytes_.subspan(12 + 4 * side, 4);
}

Endpoint Packet::end(size_t side) const {
  return {*IP::FromBytes(address(side)), load16(&bytes_[transport_ + 2 * side])};
}

std::span<const uint8_t> WriteUdpPacket(std::span<uint8_t> out, const Endpoint& source,
                                        const Endpoint& destination, std::string_view payload) {
  const size_t ipLength = source.Ip.Is6() ? kIpv6Header : kIpv4Header;
  const size_t udpLength = kUdpHeader + payload.size();
  if (ipLength + udpLength > std::min<size_t>(out.size(), 0xffff)) return {};

  const auto ip = out.first(ipLength);
  const size_t addressLength = source.Ip.Bytes().size();
  const auto addresses = ip.last(2 * addressLength);
  std::ranges::fill(out.first(ipLength + kUdpHeader), 0);
  std::ranges::copy(source.Ip.Bytes(), addresses.begin());
  std::ranges::copy(destination.Ip.Bytes(), addresses.last(addressLength).begin());
  if (source.Ip.Is6()) {
    ip[0] = 0x60;
    store16(&ip[4], udpLength);
    ip[6] = kUdp;
    ip[7] = kHopLimit;
  } else {
    ip[0] = 0x45;
    store16(&ip[2], ipLength + udpLength);
    ip[8] = kHopLimit;
    ip[9] = kUdp;
    store16(&ip[kIpv4Checksum], complement(sum(ip)));
  }

  const auto udp = out.subspan(ipLength, udpLength);
  store16(&udp[0], source.Port);
  store16(&udp[2], destination.Port);
  store16(&udp[4], udpLength);
  std::ranges::copy(payload, udp.begin() + kUdpHeader);
  const uint16_t checksum = complement(sum(addresses) + kUdp + udpLength + sum(udp));
  store16(&udp[kUdpChecksum], checksum ? checksum : 0xffff);  // Zero would mean "no checksum".
  return out.first(ipLength + udpLength);
}

}  // namespace fenwa::proxy
