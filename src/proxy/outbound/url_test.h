#pragma once

#include <cstdint>
#include <string_view>

#include "proxy/outbound.h"

namespace fenwa::proxy {

class TlsClient;

// The milliseconds, at least 1, from dialling to the response to a HEAD request, whatever its status.
Task<Result<uint16_t>> TestUrl(Outbound& outbound, std::string_view url, TlsClient& tls);

}  // namespace fenwa::proxy
