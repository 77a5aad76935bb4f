#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "proxy/address.h"
#include "proxy/async/task_group.h"

namespace fenwa::proxy {

struct Runtime;

// Sorts an inbound's datagrams into flows, one for each pair of source and destination, and has the
// dispatcher carry each until it is idle. The number of flows and what waits in each are bounded: a datagram
// beyond that is dropped. Destroying this ends the flows.
class UdpFlows {
 public:
  // Sends `payload` to `client` as coming from `from`, the destination that the flow was delivered with.
  using Reply = std::function<void(const Endpoint& client, const Address& from, std::string_view payload)>;

  // `entry` is where the clients send to; by default, the destination that a datagram is delivered with.
  UdpFlows(Runtime& runtime, std::string inbound, Reply reply, std::optional<Endpoint> entry = {});

  void Deliver(const Endpoint& source, const Address& destination, std::string_view payload);

 private:
  class Flow;
  using Key = std::pair<Endpoint, Address>;

  Task<> serve(std::unique_ptr<Flow> flow);

  Runtime& runtime_;
  std::string inbound_;
  Reply reply_;
  std::optional<Endpoint> entry_;
  std::map<Key, Flow*> flows_;
  Key probe_;  // Reused for every lookup, so that a long name is not allocated each time.
  TaskGroup tasks_;
};

}  // namespace fenwa::proxy
