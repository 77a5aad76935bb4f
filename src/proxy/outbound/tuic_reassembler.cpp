#include "proxy/outbound/tuic_reassembler.h"

#include <algorithm>

namespace fenwa::proxy::tuic {

std::optional<std::string_view> Reassembler::Add(const Fragment& fragment, std::string_view payload,
                                                 Instant now) {
  std::erase_if(pending_, [&](const Pending& pending) { return now - pending.Begun > kStale; });
  if (fragment.Count == 1) return payload;

  auto pending = std::ranges::find(pending_, fragment.Packet, &Pending::Packet);
  // The same id with another count belongs to a later datagram, once the ids have wrapped around.
  if (pending != pending_.end() && pending->Count != fragment.Count) {
    pending_.erase(pending);
    pending = pending_.end();
  }
  if (pending == pending_.end()) {
    if (pending_.size() == kMaxPending) pending_.erase(pending_.begin());
    pending =
        pending_.insert(pending_.end(), {.Packet = fragment.Packet, .Count = fragment.Count, .Begun = now});
    pending->Pieces.resize(fragment.Count);
  }
  if (pending->Have[fragment.Index]) return std::nullopt;
  if (pending->Bytes + payload.size() > UINT16_MAX) {
    pending_.erase(pending);
    return std::nullopt;
  }
  pending->Have[fragment.Index] = true;
  pending->Pieces[fragment.Index] = payload;
  pending->Bytes += payload.size();
  if (++pending->Received < pending->Count) return std::nullopt;

  whole_.clear();
  for (const std::string& piece : pending->Pieces) whole_ += piece;
  pending_.erase(pending);
  return whole_;
}

}  // namespace fenwa::proxy::tuic
