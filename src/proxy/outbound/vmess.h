#pragma once

#include <string_view>

#include "proxy/address.h"
#include "proxy/outbound/vmess_header.h"
#include "proxy/transport/codec.h"

namespace fenwa::proxy {

// `id` is the 16 bytes of the user's id.
CodecPtr NewVmessCodec(std::string_view id, vmess::Security security, Network network,
                       const Address& destination);

}  // namespace fenwa::proxy
