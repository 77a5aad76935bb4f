#include "proxy/outbound/tuic_command.h"

#include <algorithm>

#include "proxy/bytes/wire.h"
#include "proxy/failures.h"
#include "proxy/outbound/udp_relays.h"

namespace fenwa::proxy::tuic {
namespace {

constexpr char kVersion = 5;
constexpr char kName = 0;
constexpr char kIpv4 = 1;
constexpr char kIpv6 = 2;
constexpr char kNone = static_cast<char>(0xff);
// Association, packet id, fragment count and index, size.
constexpr size_t kPacketFields = 8;

std::string command(Type type) { return {kVersion, static_cast<char>(type)}; }

// Type, host and port; a lone type byte when there is no address.
size_t addressLength(const Address* address) {
  if (!address) return 1;
  return 1 + (address->IsName() ? 1 + address->Name.size() : address->Ip.Bytes().size()) + 2;
}

// Writes the `addressLength` bytes of the field.
void writeAddress(const Address* address, char* field) {
  if (!address) {
    *field = kNone;
    return;
  }
  if (address->IsName()) {
    *field++ = kName;
    *field++ = static_cast<char>(address->Name.size());
    field = std::ranges::copy(address->Name, field).out;
  } else {
    const auto bytes = address->Ip.Bytes();
    *field++ = address->Ip.Is4() ? kIpv4 : kIpv6;
    field = std::ranges::copy(bytes, field).out;
  }
  *field++ = static_cast<char>(address->Port >> 8);
  *field = static_cast<char>(address->Port);
}

Result<std::optional<size_t>> addressSize(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  size_t size = 0;
  switch (bytes[0]) {
    case kNone:
      return 1;
    case kIpv4:
      size = 1 + 4 + 2;
      break;
    case kIpv6:
      size = 1 + 16 + 2;
      break;
    case kName:
      if (bytes.size() < 2) return std::nullopt;
      size = 2 + ByteAt(bytes, 1) + 2;
      break;
    default:
      return Fail(std::string(failure::kForged));
  }
  if (bytes.size() < size) return std::nullopt;
  return size;
}

// A whole address field that `addressSize` has measured.
Result<std::optional<Address>> parseAddress(std::string_view field) {
  const auto port = [&] { return static_cast<uint16_t>(ReadNumber(field.substr(field.size() - 2), 2)); };
  switch (field[0]) {
    case kNone:
      return std::nullopt;
    case kName: {
      auto address = Address::From(field.substr(2, field.size() - 4), port());
      if (!address || !address->IsName()) return Fail(std::string(failure::kForged));
      return address;
    }
    default: {
      const std::string_view host = field.substr(1, field.size() - 3);
      const auto ip = IP::FromBytes({reinterpret_cast<const uint8_t*>(host.data()), host.size()});
      return Address{{}, ip->Unmap(), port()};
    }
  }
}

}  // namespace

std::string Authenticate(std::string_view uuid, std::string_view token) {
  return command(Type::Authenticate).append(uuid).append(token);
}

std::string Connect(const Address& destination) {
  std::string wire = command(Type::Connect);
  wire.resize(2 + addressLength(&destination));
  writeAddress(&destination, &wire[2]);
  return wire;
}

std::string Dissociate(uint16_t association) { return command(Type::Dissociate) + Number(association, 2); }

std::string Heartbeat() { return command(Type::Heartbeat); }

Result<std::optional<Header>> ParseHeader(std::string_view bytes) {
  if (bytes.size() < 2) return std::nullopt;
  if (bytes[0] != kVersion) return Fail(std::string(failure::kForged));
  if (bytes[1] == static_cast<char>(Type::Heartbeat)) return Header{.Kind = Type::Heartbeat, .Size = 2};
  if (bytes[1] == static_cast<char>(Type::Dissociate)) {
    if (bytes.size() < 4) return std::nullopt;
    Header header{.Kind = Type::Dissociate, .Size = 4};
    header.Packet.Association = static_cast<uint16_t>(ReadNumber(bytes.substr(2), 2));
    return header;
  }
  if (bytes[1] != static_cast<char>(Type::Packet)) return Fail(std::string(failure::kForged));
  if (bytes.size() < 2 + kPacketFields) return std::nullopt;

  const std::string_view fields = bytes.substr(2, kPacketFields);
  const auto size = addressSize(bytes.substr(2 + kPacketFields));
  if (!size) return Fail(size.error());
  if (!*size) return std::nullopt;
  auto peer = parseAddress(bytes.substr(2 + kPacketFields, **size));
  if (!peer) return Fail(peer.error());

  Header header{.Kind = Type::Packet, .Size = 2 + kPacketFields + **size};
  Fragment& packet = header.Packet;
  packet.Association = static_cast<uint16_t>(ReadNumber(fields, 2));
  packet.Packet = static_cast<uint16_t>(ReadNumber(fields.substr(2), 2));
  packet.Count = ByteAt(fields, 4);
  packet.Index = ByteAt(fields, 5);
  packet.Size = static_cast<uint16_t>(ReadNumber(fields.substr(6), 2));
  packet.Peer = std::move(*peer);
  if (packet.Count == 0 || packet.Index >= packet.Count) return Fail(std::string(failure::kForged));
  return header;
}

Fragmenter::Fragmenter(uint16_t association, uint16_t packet, const Address& destination,
                       std::string_view datagram, size_t maxSize)
    : association_(association), packet_(packet), destination_(destination), datagram_(datagram) {
  // Every piece has room for the first fragment's header, which is the longest.
  const size_t header = 2 + kPacketFields + addressLength(&destination);
  // A piece's size is written in two bytes.
  const auto cut = CutDatagram(datagram.size(), header, maxSize, UINT16_MAX);
  if (!cut) return;
  piece_ = cut->Piece;
  count_ = cut->Count;
}

void Fragmenter::Encode(size_t index, Buffer& wire) const {
  const std::string_view piece = datagram_.substr(std::min(index * piece_, datagram_.size()), piece_);
  wire.Append(command(Type::Packet));
  wire.Append(Number(association_, 2));
  wire.Append(Number(packet_, 2));
  wire.Append(Number(count_, 1));
  wire.Append(Number(index, 1));
  wire.Append(Number(piece.size(), 2));
  const Address* peer = index == 0 ? &destination_ : nullptr;
  writeAddress(peer, wire.Extend(addressLength(peer)));
  wire.Append(piece);
}

}  // namespace fenwa::proxy::tuic
