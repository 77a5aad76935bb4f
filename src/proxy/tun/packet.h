#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "proxy/address.h"

namespace fenwa::proxy {

// A view of a whole TCP or UDP packet over IPv4 or IPv6, whose lengths have been checked.
class Packet {
 public:
  // Nothing for another protocol, a fragment, or a packet whose headers don't fit.
  static std::optional<Packet> Parse(std::span<uint8_t> bytes);

  bool IsTcp() const { return tcp_; }
  Endpoint Source() const { return end(0); }
  Endpoint Destination() const { return end(1); }
  // Whether a TCP packet asks for a new connection: SYN without ACK or RST.
  bool Opens() const { return (bytes_[transport_ + 13] & 0x16) == 0x02; }
  std::string_view UdpPayload() const;
  std::span<const uint8_t> Bytes() const { return bytes_; }

  // Gives a TCP packet other ends of the same family. The checksums are adjusted, not recomputed, so the
  // cost does not grow with the payload. A partial TCP checksum covers only the pseudo-header, which the
  // ports are not part of, and is not complemented.
  void Redirect(const Endpoint& source, const Endpoint& destination, bool partialChecksum = false);

 private:
  Packet(std::span<uint8_t> bytes, size_t transport, bool v6, bool tcp)
      : bytes_(bytes), transport_(transport), v6_(v6), tcp_(tcp) {}

  std::span<uint8_t> address(size_t side) const;
  Endpoint end(size_t side) const;

  std::span<uint8_t> bytes_;
  size_t transport_;
  bool v6_;
  bool tcp_;
};

// Writes a UDP packet at the start of `out` and returns it; empty when it fits neither there nor in a packet.
std::span<const uint8_t> WriteUdpPacket(std::span<uint8_t> out, const Endpoint& source,
                                        const Endpoint& destination, std::string_view payload);

}  // namespace fenwa::proxy
