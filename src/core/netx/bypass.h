#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/tasks.h"
#include "core/netx/hooks.h"
#include "core/netx/sockets.h"

namespace fenwa::netx {

// Keeps the core's own traffic out of another program's tunnel, by binding its sockets to the physical
// interface for as long as such a tunnel holds the default route.
class Bypass {
 public:
  explicit Bypass(Clock& clock);

  // The interface to bind to, or none.
  std::optional<std::string> Interface();
  std::string Report();
  SocketControl Control();

  // Makes the next question measure again.
  void Reset();
  // The same, and asks that question in the background.
  void NetworkChanged();

  Hooks<bool()> OurTunnel;
  Hooks<void()> Changed;

 private:
  struct State {
    std::optional<std::string> Interface;
    std::string Report;
  };

  State current();
  State measure() const;

  Clock& clock_;
  std::mutex mutex_;
  State state_;
  std::optional<Instant> measured_;
  Tasks tasks_;
};

}  // namespace fenwa::netx
