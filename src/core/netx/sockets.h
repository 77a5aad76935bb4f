#pragma once

#include <functional>

#include "base/context.h"
#include "base/ip.h"
#include "base/unique_fd.h"

namespace fenwa::netx {

// Opens a connected stream to a host name or address, giving up when the context ends.
using Dialer = std::function<Result<UniqueFd>(const Context&, const std::string& host, uint16_t port)>;

// Prepares a socket before it is connected to a peer; a failure fails the dial. May be empty.
using SocketControl = std::function<Result<>(int socket, const IP& peer)>;

// A non-blocking socket of `type` (SOCK_STREAM or SOCK_DGRAM) that child processes do not inherit.
Result<UniqueFd> OpenSocket(int type, const IP& peer, const SocketControl& control);
// The same, connected.
Result<UniqueFd> Connect(const Context& ctx, int type, const IP& peer, uint16_t port,
                         const SocketControl& control);

}  // namespace fenwa::netx
