/*
 * Declares the maker of the codec that sends the Trojan request.
 */
#pragma once

#include <string_view>

#include "proxy/address.h"
#include "proxy/transport/codec.h"

namespace fenwa::proxy {

CodecPtr NewTrojanCodec(std::string_view password, Network network, const Address& destination);

}  // namespace fenwa::proxy
