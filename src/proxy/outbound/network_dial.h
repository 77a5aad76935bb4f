#pragma once

#include "proxy/address.h"
#include "proxy/resolver.h"
#include "proxy/stream.h"

// Reaching an address over the network itself, after looking its name up.
namespace fenwa::proxy {

// The address's own IP, or those of its name.
Task<Result<std::vector<IP>>> ResolveNetwork(Runtime& runtime, const Address& address,
                                             Resolver::Purpose purpose);
Task<Result<StreamPtr>> DialNetwork(Runtime& runtime, Address address, Resolver::Purpose purpose);
Task<Result<PacketConnPtr>> DialNetworkPackets(Runtime& runtime, Address address, Resolver::Purpose purpose);

}  // namespace fenwa::proxy
