// A packet from the TUN device.

#include <vector>

#include "fuzz/support/target.h"
#include "proxy/tun/packet.h"

namespace fenwa::fuzz {
namespace {

using namespace proxy;

void run(std::string_view input) {
  // The packet is rewritten in place, so it needs a copy of the input that can be changed.
  std::vector<uint8_t> bytes(input.begin(), input.end());
  auto packet = Packet::Parse(bytes);
  if (!packet) return;
  const Endpoint source = packet->Source();
  const Endpoint destination = packet->Destination();

  std::vector<uint8_t> room(bytes.size());
  std::optional<Packet> reply;
  if (packet->IsTcp()) {
    packet->Opens();
    packet->Redirect(destination, source);
    // Parsing the same bytes again reads the ends from what Redirect wrote, not from the earlier
    // object.
    reply = Packet::Parse(bytes);
  } else {
    // The reply is built in a buffer of its own, which leaves the original payload intact for the
    // comparison below.
    const size_t size = WriteUdpPacket(room, destination, source, packet->UdpPayload()).size();
    reply = Packet::Parse(std::span(room).first(size));
    Check(reply && reply->UdpPayload() == packet->UdpPayload(), "a reply carries its payload");
  }
  Check(reply && reply->Source() == destination && reply->Destination() == source,
        "a reply goes the other way");
}

const bool kRegistered = Register("tun_packet", run);

}  // namespace
}  // namespace fenwa::fuzz
