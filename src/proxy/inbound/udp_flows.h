#pragma once

#include <functional>
#include <map>
#include <memory>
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

  UdpFlows(Runtime& runtime, std::string inbound, Reply reply);

  void Deliver(const Endpoint& source, const Address& destination, std::string_view payload);

 private:
  class Flow;
  using Key = std::pair<Endpoint, Address>;

  Task<> serve(std::unique_ptr<Flow> flow);

  Runtime& runtime_;
  std::string inbound_;
  Reply reply_;
  std::map<Key, Flow*> flows_;
  Key probe_;  // Reused for every lookup, so that a long name is not allocated each time.
  TaskGroup tasks_;
};

}  // namespace fenwa::proxy
