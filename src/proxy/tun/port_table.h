#pragma once

#include <map>
#include <optional>
#include <unordered_map>

#include "base/time.h"
#include "proxy/address.h"

namespace fenwa::proxy {

// Lends each TCP connection on the device a port under which it appears at the local listener. A port is
// safe while its connection is held, and afterwards stays for as long as the system's last packets may pass.
class PortTable {
 public:
  struct Flow {
    Endpoint Source;
    Endpoint Destination;

    auto operator<=>(const Flow&) const = default;
  };

  // For a packet that asks for a connection. Nothing when every port is held.
  std::optional<uint16_t> Open(const Flow& flow, Instant now);
  // For any other packet, in each direction.
  std::optional<uint16_t> PortOf(const Flow& flow, Instant now);
  std::optional<Flow> FlowOf(uint16_t port) const;

  // From the moment the listener accepts the connection until it is closed. A port is held only once.
  std::optional<Flow> Hold(uint16_t port);
  void Release(uint16_t port, Instant now);

 private:
  enum class State { Opening, Held, Released };
  struct Entry {
    Flow flow;
    Instant lastSeen;
    State state = State::Opening;
  };
  using Entries = std::unordered_map<uint16_t, Entry>;

  Entries::iterator erase(Entries::iterator entry);
  void sweep(Instant now);

  Entries entries_;
  std::map<Flow, uint16_t> ports_;
  uint16_t last_ = 0;
  Instant nextSweep_;
};

}  // namespace fenwa::proxy
