#pragma once

#include "proxy/address.h"
#include "proxy/resolver.h"
#include "proxy/stream.h"

// Reaching an address over the network itself, after looking its name up.
namespace fenwa::proxy {

// Where the dial may lead. `Outside` refuses a name that stands for this computer, with an error of kind
// `failure::kThisComputer`, before it opens a socket; the address that it dials is one that was checked.
enum class Reach { Anywhere, Outside };

// The address's own IP, or those of its name.
Task<Result<std::vector<IP>>> ResolveNetwork(Runtime& runtime, const Address& address,
                                             Resolver::Purpose purpose, Reach reach = Reach::Anywhere);
Task<Result<StreamPtr>> DialNetwork(Runtime& runtime, Address address, Resolver::Purpose purpose,
                                    Reach reach = Reach::Anywhere);
Task<Result<PacketConnPtr>> DialNetworkPackets(Runtime& runtime, Address address, Resolver::Purpose purpose,
                                               Reach reach = Reach::Anywhere);

// The error of a destination that a shared inbound's client may not reach.
Error ThisComputerRefused(const Address& address);

}  // namespace fenwa::proxy
