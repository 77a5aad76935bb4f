#pragma once

#include "proxy/metadata.h"
#include "proxy/stream.h"

namespace fenwa::proxy {

class Placement;
struct Runtime;

// Serves one HTTP proxy client: plain requests, each routed by its own host while the client's connection is
// kept alive, and CONNECT. `placed` says whose the client's connection is, when its inbound has asked.
Task<> ServeHttp(StreamPtr client, const Metadata& origin, Runtime& runtime,
                 const Placement* placed = nullptr);

}  // namespace fenwa::proxy
