#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/time.h"
#include "proxy/transport/quic/quic.h"

// The wire forms of Hysteria 2, apart from the outbound that speaks them.
namespace fenwa::proxy::hysteria2 {

// Salamander: each packet is an 8-byte salt and the packet XORed with BLAKE2b-256 of the key and the salt.
std::shared_ptr<PacketMask> NewSalamander(std::string_view key);
std::string SalamanderKeystream(std::string_view key, std::string_view salt);

// A TCP request, for "host:port", with `padding` random bytes; none when a length is too large to write.
std::optional<std::string> TcpRequest(std::string_view address, size_t padding);
struct TcpResponse {
  bool Ok = false;
  std::string Message;
  size_t Size = 0;  // Of the whole response, padding included.
};
// None while `wire` holds only part of a response; "forged frame" when it cannot be one.
Result<std::optional<TcpResponse>> ReadTcpResponse(std::string_view wire);

struct UdpMessage {
  uint32_t Session = 0;
  uint16_t Packet = 0;
  uint8_t Fragment = 0;
  uint8_t Fragments = 1;
  std::string Address;  // "host:port"
  std::string_view Payload;
};
// None when the address is too long to write.
std::optional<std::string> EncodeUdp(const UdpMessage& message);
// The message views `wire`; "forged frame" when it is not one.
Result<UdpMessage> DecodeUdp(std::string_view wire);
// `payload` cut so that each message fits in `limit` bytes; none when even one byte would not.
std::vector<std::string> FragmentUdp(UdpMessage message, size_t limit);

// Puts one session's fragmented datagrams back together. It keeps the fragments of one datagram at a time: a
// fragment of a newer one drops those of the older, as a lost fragment would have anyway.
class Reassembly {
 public:
  // The whole payload once the message completes one.
  std::optional<std::string> Add(const UdpMessage& message);

 private:
  uint16_t packet_ = 0;
  std::vector<std::optional<std::string>> parts_;
  size_t missing_ = 0;
};

// How long the next port is used: `shortest` seconds (30 when 0), or when `longest` is greater, a whole
// number of seconds from `shortest` to `longest` at random.
Duration HopInterval(int shortest, int longest);

using PortRanges = std::vector<std::pair<uint16_t, uint16_t>>;

// The ports of "443", "20000-30000" and lists of them; `port` alone when `ranges` is empty. Ports named more
// than once, and ranges that overlap or touch, come back as one range, in order, so that no port is counted
// twice.
Result<PortRanges> ParsePorts(const std::vector<std::string>& ranges, int port);
// How many ports the ranges that ParsePorts gives hold.
size_t CountPorts(const PortRanges& ports);
// A port of those ranges at random: another than `current` where there is another.
uint16_t PickPort(const PortRanges& ports, uint16_t current = 0);

}  // namespace fenwa::proxy::hysteria2
