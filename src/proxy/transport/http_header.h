#pragma once

#include <string>

#include "base/result.h"
#include "proxy/options.h"
#include "proxy/transport/codec.h"

namespace fenwa::proxy {

// Fails when the method, the path or a header could not be sent as it stands.
Result<> CheckHttpHeaderOptions(const TransportOptions& options);

// Puts an HTTP/1.1 request head in front of the bytes sent and takes the response head off those received,
// which is how a server disguises a bare stream as HTTP. `host` is for a request whose options name none.
CodecPtr NewHttpHeaderCodec(const TransportOptions& options, std::string host);

}  // namespace fenwa::proxy
