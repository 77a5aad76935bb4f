#pragma once

#include "proxy/metadata.h"
#include "proxy/stream.h"

namespace fenwa::proxy {

struct Runtime;

// Serves one HTTP proxy client: plain requests, each routed by its own host while the client's connection is
// kept alive, and CONNECT.
Task<> ServeHttp(StreamPtr client, const Metadata& origin, Runtime& runtime);

}  // namespace fenwa::proxy
