#pragma once

#include <string>

#include "base/channel.h"
#include "base/tasks.h"
#include "proxy/address.h"
#include "proxy/async/event.h"

namespace fenwa::proxy {

// Asks the system which program holds a socket, on a thread of its own because that takes milliseconds. It
// serves one question at a time, and is destroyed only when its loop stops or before the first question.
class ProcessFinder {
 public:
  ProcessFinder();

  // The path of the program whose socket `socket` leads to `peer`; empty when it is not known.
  Task<std::string> Find(Network network, Endpoint socket, Endpoint peer);

 private:
  struct Question {
    Network network;
    Endpoint socket;
    Endpoint peer;
  };

  void answer(const Context& ctx, Loop& loop);

  Channel<Question> questions_;
  std::string path_;
  Event answered_;
  Tasks worker_;
};

}  // namespace fenwa::proxy
