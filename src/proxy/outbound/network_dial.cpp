#include "proxy/outbound/network_dial.h"

#include <algorithm>

#include "proxy/engine/runtime.h"
#include "proxy/engine/this_computer.h"
#include "proxy/failures.h"
#include "proxy/transport/dialer.h"

namespace fenwa::proxy {

Task<Result<std::vector<IP>>> ResolveNetwork(Runtime& runtime, const Address& address,
                                             Resolver::Purpose purpose, Reach reach) {
  std::vector<IP> found(1, address.Ip);
  if (address.IsName()) {
    auto named = co_await runtime.Dns->Lookup(address.Name, purpose);
    if (!named) co_return Fail(std::string(failure::kLookup) + address.Name, named.error());
    found = std::move(*named);
  }
  const auto here = [](const IP& ip) { return IsThisComputer(ip); };
  if (reach == Reach::Outside && std::ranges::any_of(found, here))
    co_return Fail(ThisComputerRefused(address));
  co_return found;
}

Error ThisComputerRefused(const Address& address) {
  return {.Message = "refused: " + address.Host() + " is this computer, which is not shared",
          .Kind = std::string(failure::kThisComputer)};
}

Task<Result<StreamPtr>> DialNetwork(Runtime& runtime, Address address, Resolver::Purpose purpose,
                                    Reach reach) {
  auto found = co_await ResolveNetwork(runtime, address, purpose, reach);
  if (!found) co_return Fail(found.error());
  co_return co_await runtime.Sockets->Connect(std::move(*found), address.Port);
}

Task<Result<PacketConnPtr>> DialNetworkPackets(Runtime& runtime, Address address, Resolver::Purpose purpose,
                                               Reach reach) {
  const auto found = co_await ResolveNetwork(runtime, address, purpose, reach);
  if (!found) co_return Fail(found.error());
  Result<PacketConnPtr> packets;
  for (const IP& ip : *found) {
    packets = runtime.Sockets->ConnectUdp({ip, address.Port});
    if (packets) break;
  }
  co_return packets;
}

}  // namespace fenwa::proxy
