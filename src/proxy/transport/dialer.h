#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "base/unique_fd.h"
#include "proxy/address.h"
#include "proxy/async/descriptor.h"
#include "proxy/async/task_group.h"
#include "proxy/stream.h"

namespace fenwa::proxy {

class LoopPool;

// The physical interface that has the default route; empty when the computer is offline.
std::string DefaultInterface();

// Opens the proxy's own connections. When it is given an interface, every socket that does not go to loopback
// is bound to it or the dial fails, so the proxy's traffic never comes back in through a tunnel.
class Dialer {
 public:
  // Leaves through the named interface; wherever the routes say when the name is empty. With a pool, a loop
  // that is busy has one of the pool's loops make its TCP connections, whose sockets come back watched by no
  // loop, for the one that waits on them first.
  explicit Dialer(std::string interface = {}, LoopPool* pool = nullptr)
      : interface_(std::move(interface)), pool_(pool) {}

  // From now on leaves through the default physical interface, whichever that is at the time.
  Result<> FollowDefaultInterface();

  // Tries the addresses in order, each a moment after the one before, and keeps the first that connects.
  Task<Result<StreamPtr>> Connect(std::vector<IP> addresses, uint16_t port);
  Task<Result<StreamPtr>> Connect(Endpoint remote);
  Result<PacketConnPtr> ConnectUdp(const Endpoint& remote);
  // A UDP socket connected to `remote`, for a protocol that reads and writes it itself.
  Result<Descriptor> OpenUdp(const Endpoint& remote);

 private:
  Task<Result<StreamPtr>> connectElsewhere(Endpoint remote);
  Task<> follow(Descriptor routeChanges);

  std::string interface_;
  bool following_ = false;
  LoopPool* pool_;
  TaskGroup tasks_;
};

}  // namespace fenwa::proxy
