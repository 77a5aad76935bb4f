#pragma once

#include <string>
#include <vector>

#include "base/channel.h"
#include "base/tasks.h"
#include "proxy/address.h"
#include "proxy/async/event.h"

namespace fenwa::proxy {

// Asks the system which programs hold sockets, on a thread of its own because that takes milliseconds. It
// serves one question at a time, and is destroyed only when its loop stops or before the first question.
class ProcessFinder {
 public:
  // A socket by its own end and the one that it leads to.
  struct Socket {
    Network Transport;
    Endpoint Own;
    Endpoint Peer;
  };

  struct Answer {
    // The path of the program behind each socket, in their order; empty where it is not known.
    std::vector<std::string> Paths;
    Duration Spent;  // The processor's time that the search took.
  };

  ProcessFinder();

  // From one search of the processes.
  Task<Answer> Find(std::vector<Socket> sockets);

 private:
  void answer(const Context& ctx, Loop& loop);

  Channel<std::vector<Socket>> questions_;
  Answer answer_;
  Event answered_;
  Tasks worker_;
};

}  // namespace fenwa::proxy
