#pragma once

#include <string_view>

#include "proxy/engine/environment.h"
#include "proxy/stream.h"
#include "proxy/transport/http_message.h"

namespace fenwa::proxy {

inline constexpr std::string_view kBadGateway =
    "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// Which of the two connections can carry another request.
struct Reusable {
  bool Client = false;
  bool Server = false;
};

// Passes one request, whose head has been read and whose body length is known to be sound, to its origin
// server and the response back, without the fields meant for the proxy. A protocol upgrade is relayed to its
// end. When a `reused` server connection gives no response the client gets none either, which tells it that
// it may ask again; otherwise it gets `kBadGateway`.
Task<Reusable> Exchange(Stream& client, HttpHead request, Stream& server, bool reused,
                        const Timeouts& limits);

}  // namespace fenwa::proxy
