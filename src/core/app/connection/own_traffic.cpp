#include "core/app/connection/own_traffic.h"

#include "base/text.h"
#include "core/config/tags.h"

namespace fenwa::app {
namespace {

netx::Dialer ownDialer(engine::Engine& engine) {
  const auto outbound = engine.Outbound(config::kProxyDomain);
  if (!outbound) return {};
  return [outbound = *outbound](const Context& ctx, const std::string& host, uint16_t port) {
    return outbound.Dial(ctx, {host, port});
  };
}

// Asks the resolver that the profile assigns to the node, as the engine would, and else the core's own.
std::vector<IP> resolveNode(const Context& ctx, Machine& machine, const std::string& host,
                            const sub::Profile& profile) {
  const auto resolvers = machine.Probes.NodeResolvers(profile.DNS, {host});
  if (const auto resolver = resolvers.find(Lower(host)); resolver != resolvers.end()) {
    std::vector<IP> addresses;
    const auto ask = [&](int type) {
      for (const IP& address :
           machine.Probes.Resolve(ctx, resolver->second, host, type).value_or(std::vector<IP>())) {
        if (!netx::IsFakeIP(address)) addresses.push_back(address);
      }
    };
    ask(config::kTypeA);
    if (profile.IPv6 || addresses.empty()) ask(config::kTypeAAAA);
    if (!addresses.empty()) return addresses;
  }
  return machine.Network.LookupIP(ctx, host).value_or(std::vector<IP>());
}

}  // namespace

std::vector<netx::Registration> RouteOwnRequests(Machine& machine, engine::Engine& engine,
                                                 Connection& connection) {
  netx::Stack& network = machine.Network;
  return {network.OnBypassChange([&] { connection.BypassChanged(); }),
          network.SetOtherProxy([&] { return machine.System.OtherProxy(connection.Port()); }),
          network.SetOwnDialer([&] { return ownDialer(engine); }),
          network.SetOurTunnel([&] { return connection.OurTunnel(); })};
}

PingNetwork DirectPingNetwork(Machine& machine, engine::Engine& engine, const Connection& connection) {
  const auto resolve = [&](const Context& ctx, const std::string& host, const sub::Profile& profile) {
    return resolveNode(ctx, machine, host, profile);
  };
  const auto connect = [&](const Context& ctx, const IP& address, uint16_t port) -> Result<> {
    const auto direct = connection.OurTunnel() ? engine.Outbound(config::kDirect) : std::nullopt;
    const auto opened =
        direct ? direct->Dial(ctx, {address.String(), port}) : machine.Network.DialDirect(ctx, address, port);
    if (!opened) return Fail(opened.error());
    return {};
  };
  return {resolve, connect};
}

}  // namespace fenwa::app
