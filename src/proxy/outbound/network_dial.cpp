#include "proxy/outbound/network_dial.h"

#include "proxy/failures.h"
#include "proxy/runtime.h"
#include "proxy/transport/dialer.h"

namespace fenwa::proxy {
Task<Result<std::vector<IP>>> ResolveNetwork(Runtime& runtime, const Address& address,
                                             Resolver::Purpose purpose) {
  if (!address.IsName()) co_return std::vector<IP>(1, address.Ip);
  auto found = co_await runtime.Dns->Lookup(address.Name, purpose);
  if (!found) co_return Fail(std::string(failure::kLookup) + address.Name, found.error());
  co_return found;
}

Task<Result<StreamPtr>> DialNetwork(Runtime& runtime, Address address, Resolver::Purpose purpose) {
  auto found = co_await ResolveNetwork(runtime, address, purpose);
  if (!found) co_return Fail(found.error());
  co_return co_await runtime.Sockets->Connect(std::move(*found), address.Port);
}

Task<Result<PacketConnPtr>> DialNetworkPackets(Runtime& runtime, Address address, Resolver::Purpose purpose) {
  const auto found = co_await ResolveNetwork(runtime, address, purpose);
  if (!found) co_return Fail(found.error());
  Result<PacketConnPtr> packets;
  for (const IP& ip : *found) {
    packets = runtime.Sockets->ConnectUdp({ip, address.Port});
    if (packets) break;
  }
  co_return packets;
}

}  // namespace fenwa::proxy
