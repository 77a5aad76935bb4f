// A run of packets on the TUN device, as its inbound rewrites them: each TCP connection is lent a port under
// which it reaches the local listener, and the listener's answers go back to the original ends.
//
// Each packet comes as a byte of events, a byte of length and the packet. The events are the seconds that
// pass before it (the low five bits), and whether the listener then accepts (0x40) or closes (0x80) the
// connection that the packet was lent. A packet's checksums are made right before it is rewritten, so that
// the rewrite can be judged by them.

#include <algorithm>
#include <set>
#include <vector>

#include "fuzz/support/target.h"
#include "proxy/tun/packet.h"
#include "proxy/tun/port_table.h"

namespace fenwa::fuzz {
namespace {

using namespace proxy;

uint16_t load16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

uint32_t sum(std::span<const uint8_t> bytes) {
  uint32_t total = 0;
  for (size_t i = 0; i < bytes.size(); i += 2)
    total += i + 1 < bytes.size() ? load16(&bytes[i]) : bytes[i] << 8;
  return total;
}

uint16_t fold(uint32_t total) {
  while (total >> 16) total = (total & 0xffff) + (total >> 16);
  return static_cast<uint16_t>(total);
}

struct Layout {
  std::span<uint8_t> header;
  std::span<uint8_t> segment;
  std::span<uint8_t> addresses;
};

Layout layoutOf(std::span<uint8_t> packet) {
  const bool v6 = packet[0] >> 4 == 6;
  const size_t header = v6 ? 40 : (packet[0] & 0x0f) * size_t{4};
  return {packet.first(header), packet.subspan(header), v6 ? packet.subspan(8, 32) : packet.subspan(12, 8)};
}

uint32_t pseudoHeader(const Layout& layout) {
  return sum(layout.addresses) + 6 + static_cast<uint32_t>(layout.segment.size());
}

// Gives the IPv4 header and the TCP segment the checksums that hold, so that a rewrite can be judged by them.
void seal(std::span<uint8_t> packet) {
  const Layout layout = layoutOf(packet);
  const auto store = [](uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
  };
  if (packet[0] >> 4 == 4) {
    store(&layout.header[10], 0);
    store(&layout.header[10], static_cast<uint16_t>(~fold(sum(layout.header))));
  }
  store(&layout.segment[16], 0);
  store(&layout.segment[16], static_cast<uint16_t>(~fold(pseudoHeader(layout) + sum(layout.segment))));
}

bool checksumsHold(std::span<uint8_t> packet) {
  const Layout layout = layoutOf(packet);
  const bool header = packet[0] >> 4 == 6 || fold(sum(layout.header)) == 0xffff;
  return header && fold(pseudoHeader(layout) + sum(layout.segment)) == 0xffff;
}

struct Family {
  Endpoint Local;  // the listener's
  IP Peer;         // under which the device's connections reach it
  PortTable Ports;
  std::set<uint16_t> Held;
};

struct Inbound {
  Family V4{{IP::Parse("172.19.0.1").value(), 40001}, IP::Parse("172.19.0.2").value()};
  Family V6{{IP::Parse("fdfe:dcba:9876::1").value(), 40002}, IP::Parse("fdfe:dcba:9876::2").value()};
  Instant Now;
  std::optional<uint16_t> Lent;
  Family* LentBy = nullptr;

  void Handle(std::span<uint8_t> bytes) {
    auto packet = Packet::Parse(bytes);
    if (!packet || !packet->IsTcp()) return;
    const PortTable::Flow flow{packet->Source(), packet->Destination()};
    Family& family = flow.Source.Ip.Is4() ? V4 : V6;
    seal(bytes.first(packet->Bytes().size()));

    if (flow.Source == family.Local) {
      const auto original = family.Ports.FlowOf(flow.Destination.Port);
      if (!original || flow.Destination.Ip != family.Peer) return;
      packet->Redirect(original->Destination, original->Source);
      expect(*packet, original->Destination, original->Source);
      return;
    }
    const auto port = packet->Opens() ? family.Ports.Open(flow, Now) : family.Ports.PortOf(flow, Now);
    if (!port) return;
    Check(!packet->Opens() || !family.Held.contains(*port), "a held port is not lent again");
    Check(family.Ports.FlowOf(*port) == flow, "a port leads back to its connection");
    packet->Redirect({family.Peer, *port}, family.Local);
    expect(*packet, {family.Peer, *port}, family.Local);
    Lent = port;
    LentBy = &family;
  }

  void Accept() {
    if (!Lent) return;
    const auto flow = LentBy->Ports.Hold(*Lent);
    Check(!flow || !LentBy->Held.contains(*Lent), "a port is held only once");
    if (flow) LentBy->Held.insert(*Lent);
  }

  void Close() {
    if (!Lent || !LentBy->Held.erase(*Lent)) return;
    LentBy->Ports.Release(*Lent, Now);
  }

 private:
  static void expect(Packet& packet, const Endpoint& source, const Endpoint& destination) {
    const std::span<const uint8_t> bytes = packet.Bytes();
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    const auto again = Packet::Parse(copy);
    Check(again && again->Source() == source && again->Destination() == destination,
          "a rewritten packet goes between the new ends");
    Check(checksumsHold(copy), "a rewritten packet keeps its checksums right");
  }
};

void run(std::string_view input) {
  Inbound inbound;
  std::vector<uint8_t> bytes(input.begin(), input.end());
  std::span<uint8_t> rest = bytes;
  while (rest.size() >= 2) {
    const uint8_t events = rest[0];
    const size_t size = std::min<size_t>(rest[1], rest.size() - 2);
    inbound.Now += std::chrono::seconds(events & 0x1f) * 10;
    inbound.Handle(rest.subspan(2, size));
    if (events & 0x40) inbound.Accept();
    if (events & 0x80) inbound.Close();
    rest = rest.subspan(2 + size);
  }
}

const bool kRegistered = Register("tun_ports", run);

}  // namespace
}  // namespace fenwa::fuzz
