#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>

#include "base/channel.h"
#include "base/tasks.h"
#include "proxy/async/event.h"
#include "proxy/environment.h"
#include "proxy/metadata.h"

namespace fenwa::proxy {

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

 private:
  // Shared with the worker, so that a connection may end before its answer comes.
  struct Answer {
    std::optional<uid_t> User;
    Event Arrived;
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

}  // namespace fenwa::proxy
