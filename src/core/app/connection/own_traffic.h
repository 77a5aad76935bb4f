#pragma once

#include <vector>

#include "core/app/connection/connection.h"
#include "core/app/nodes/tcp_ping.h"

// How the traffic that the core makes itself gets along with the user's connection.
namespace fenwa::app {

// For as long as the result lives, the network stack can send its requests through this engine or through
// another program's system proxy, knows this connection's tunnel from another program's, and reports the
// changes of its bypass.
[[nodiscard]] std::vector<netx::Registration> RouteOwnRequests(Machine& machine, engine::Engine& engine,
                                                               Connection& connection);

// The way to the nodes' servers beside any tunnel, which would answer a ping itself.
PingNetwork DirectPingNetwork(Machine& machine, engine::Engine& engine, const Connection& connection);

}  // namespace fenwa::app
