#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "proxy/address.h"
#include "proxy/bytes/buffer.h"

// The commands of TUIC version 5, which open every stream and datagram of the client's QUIC connection.
namespace fenwa::proxy::tuic {

enum class Type : uint8_t { Authenticate = 0, Connect = 1, Packet = 2, Dissociate = 3, Heartbeat = 4 };

// The token's length, and the bytes that the client proves it knows the password with.
inline constexpr size_t kTokenSize = 32;

// `uuid` is the 16 bytes of the user's id; `token` is exported from the TLS session under it.
std::string Authenticate(std::string_view uuid, std::string_view token);
std::string Connect(const Address& destination);
std::string Dissociate(uint16_t association);
std::string Heartbeat();

// The header of a Packet command: one fragment of a datagram of an association.
struct Fragment {
  uint16_t Association = 0;
  uint16_t Packet = 0;
  uint8_t Count = 1;
  uint8_t Index = 0;
  uint16_t Size = 0;            // Of the payload that follows the header.
  std::optional<Address> Peer;  // The destination or the source, on the first fragment only.
};

// A command from the server, whose header is `Size` bytes long: a Packet, with the payload after the header;
// a Heartbeat; or a Dissociate, by which the server ends the association that `Packet.Association` names.
struct Header {
  Type Kind = Type::Packet;
  Fragment Packet;
  size_t Size = 0;
};

// None while the bytes hold only the front of a header; "forged frame" for another version, a command that a
// server does not send, or a field that could not be.
Result<std::optional<Header>> ParseHeader(std::string_view bytes);

// Cuts a datagram into the fewest Packet commands of at most `maxSize` bytes each. It refers to the
// destination and the datagram, which must outlive it.
class Fragmenter {
 public:
  Fragmenter(uint16_t association, uint16_t packet, const Address& destination, std::string_view datagram,
             size_t maxSize);

  // 0 when the datagram needs more fragments than a Packet can number.
  size_t Count() const { return count_; }
  // Appends the command of fragment `index`.
  void Encode(size_t index, Buffer& wire) const;

 private:
  uint16_t association_;
  uint16_t packet_;
  const Address& destination_;
  std::string_view datagram_;
  size_t piece_ = 0;
  size_t count_ = 0;
};

}  // namespace fenwa::proxy::tuic
