#pragma once

#include "proxy/metadata.h"
#include "proxy/stream.h"

namespace fenwa::proxy {

class Placement;
struct Runtime;

// Serves one SOCKS5 client, without authentication: CONNECT, or UDP ASSOCIATE on the address `local` that it
// connected to. An association takes datagrams from the client's address only, and ends with its connection.
// `placed` says whose the client's connection is, when its inbound has asked.
Task<> ServeSocks(StreamPtr client, const Metadata& origin, IP local, Runtime& runtime,
                  const Placement* placed = nullptr);

}  // namespace fenwa::proxy
