#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <map>
#include <optional>

// What Hysteria 2 and TUIC share in carrying UDP over one QUIC connection: the relays it holds, each under an
// id, and the cutting of a datagram into the pieces that fit in QUIC datagrams.
namespace fenwa::proxy {

// The UDP relays of one connection by their ids, so that what the server sends under an id reaches its
// relay. Ids are handed out in turn from `first`, skipping those in use. It holds no relay: each takes
// itself out before it ends.
template <class Id, class Relay>
class UdpRelays {
 public:
  explicit UdpRelays(Id first = 0) : next_(first) {}

  // The next id that no relay has, which `Put` then gives to one; none when every id is in use.
  std::optional<Id> Free() {
    if (relays_.size() > std::numeric_limits<Id>::max()) return std::nullopt;
    while (relays_.contains(next_)) ++next_;
    return next_++;
  }
  void Put(Id id, Relay& relay) { relays_.emplace(id, &relay); }
  // Only while the id is still the relay's; the server may have ended it and the id gone to another.
  void Remove(Id id, const Relay& relay) {
    if (const auto found = relays_.find(id); found != relays_.end() && found->second == &relay)
      relays_.erase(found);
  }
  // Null when no relay has the id.
  bool Empty() const { return relays_.empty(); }

  Relay* Find(Id id) const {
    const auto found = relays_.find(id);
    return found == relays_.end() ? nullptr : found->second;
  }

  template <class Visit>
  void ForEach(Visit visit) const {
    for (const auto& [id, relay] : relays_) visit(*relay);
  }

 private:
  std::map<Id, Relay*> relays_;
  Id next_;
};

// How a datagram of `size` bytes is cut so that each piece, after a header of at most `header` bytes, fits in
// `limit`: `Count` pieces of `Piece` bytes, the last one shorter. Both protocols number the pieces in a byte.
struct DatagramCut {
  size_t Piece = 0;
  size_t Count = 0;
};
// None when not even one byte would fit, or more than 255 pieces would be needed.
inline std::optional<DatagramCut> CutDatagram(size_t size, size_t header, size_t limit,
                                              size_t largestPiece = std::numeric_limits<size_t>::max()) {
  constexpr size_t kMostPieces = 255;
  if (limit <= header) return std::nullopt;
  const size_t piece = std::min(limit - header, largestPiece);
  const size_t count = size == 0 ? 1 : (size + piece - 1) / piece;
  if (count > kMostPieces) return std::nullopt;
  return DatagramCut{piece, count};
}

}  // namespace fenwa::proxy
