#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>

#include "base/channel.h"
#include "base/tasks.h"
#include "proxy/async/event.h"
#include "proxy/engine/environment.h"
#include "proxy/metadata.h"
#include "proxy/stream.h"
#include "proxy/transport/descriptor_share.h"

namespace fenwa::proxy {

class Placement;

// Tells another user's connections from those of the user the instance serves, once for each connection, on
// a thread of its own because on some systems the question takes milliseconds. A connection whose socket is
// not found counts as the user's own only when it comes from another computer, such as a device on the
// network; one from this computer is anyone's whose socket has gone, closed or reset, before the question
// came, and so is neither.
class OwnerCheck {
 public:
  enum class Owner { User, Other, Gone };

  // Asks `lookup`, or the system when it is empty.
  OwnerCheck(uid_t user, SocketUser lookup);

  Task<Owner> Find(const Metadata& metadata);
  // Asks at once. When `counted`, the connection's descriptors count against the other users' share
  // meanwhile, and afterwards unless the answer names the user.
  Placement Place(const Metadata& metadata, bool counted);

 private:
  friend class Placement;

  // Shared with the worker, so that a connection may end before its answer comes.
  struct Answer {
    std::optional<bool> Ours;  // Whether the socket is the user's; none when it was not found.
    Event Arrived;
    std::optional<DescriptorClaim> Claim;  // Given back when the answer names the user.
    Stream* Charged = nullptr;  // Charged to the other users' buffers until the answer names the user.
  };
  struct Question {
    Network Transport;
    Endpoint Source;
    Endpoint Entry;
    std::shared_ptr<Answer> Into;
  };

  void answer(const Context& ctx, Loop& loop);

  const uid_t user_;
  const SocketUser lookup_;
  Channel<Question> questions_;
  Tasks worker_;
};

// Whose one accepted connection is, asked before anything is known of it but its ends, and so whose share
// of descriptors it counts in: the other users' until the answer names the user, and for as long as it
// lives when the answer does not, whether it is silent, between requests or holding a UDP association.
class Placement {
 public:
  // A connection that is the user's whatever its socket.
  Placement() = default;
  Placement(Placement&&) noexcept = default;
  ~Placement();

  // Whether it comes from this computer and its owner is being looked up. Such a connection is never one of
  // another computer's, whichever inbound took it.
  bool FromThisComputer() const { return answer_ != nullptr; }
  // Whether its descriptors count in the other users' share now.
  bool Counted() const { return answer_ && answer_->Claim; }
  // While it counts there, charges the buffers that the client's stream fills to the other users' too, until
  // the answer names the user. The stream must outlive the placement, or the answer.
  void Charge(Stream& client) const;
  // Whether it was to count there and the share had no room, so that it may be served only once it is
  // known to be the user's.
  bool Uncounted() const { return uncounted_; }
  Task<OwnerCheck::Owner> Find() const;

 private:
  friend class OwnerCheck;
  Placement(std::shared_ptr<OwnerCheck::Answer> answer, IP source)
      : answer_(std::move(answer)), source_(source) {}

  std::shared_ptr<OwnerCheck::Answer> answer_;
  IP source_;
  bool uncounted_ = false;
};

}  // namespace fenwa::proxy
