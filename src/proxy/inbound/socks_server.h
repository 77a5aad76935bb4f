#pragma once

#include "proxy/metadata.h"
#include "proxy/stream.h"

namespace fenwa::proxy {

struct Runtime;

// Serves one SOCKS5 client, without authentication: CONNECT, or UDP ASSOCIATE on the address `local` that it
// connected to. An association takes datagrams from the client's address only, and ends with its connection.
Task<> ServeSocks(StreamPtr client, const Metadata& origin, IP local, Runtime& runtime);

}  // namespace fenwa::proxy
