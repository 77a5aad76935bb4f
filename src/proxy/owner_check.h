#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>

#include "base/channel.h"
#include "base/tasks.h"
#include "proxy/async/event.h"
#include "proxy/metadata.h"

namespace fenwa::proxy {

// Tells another user's connections from those of the user the instance serves, once for each connection, on
// a thread of its own because on some systems the question takes milliseconds. A connection whose socket is
// not found on this computer, such as one from a device on the network, counts as the user's own.
class OwnerCheck {
 public:
  explicit OwnerCheck(uid_t user);

  Task<bool> IsOthers(const Metadata& metadata);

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
  Channel<Question> questions_;
  Tasks worker_;
};

}  // namespace fenwa::proxy
