#pragma once

#include <string>

#include "base/result.h"
#include "proxy/options.h"
#include "proxy/stream.h"
#include "proxy/transport/codec.h"

namespace fenwa::proxy {

// Fails when the path or a header could not be sent as it stands.
Result<> CheckWebSocketOptions(const TransportOptions& options);

// Upgrades the stream (RFC 6455) and carries bytes in binary frames. `host` is for a request whose options
// name none. WebSocket has no half-close: after `CloseWrite` the server just hears nothing more.
Task<Result<StreamPtr>> OpenWebSocket(StreamPtr inner, const TransportOptions& options, std::string host);

CodecPtr NewWebSocketCodec();

}  // namespace fenwa::proxy
