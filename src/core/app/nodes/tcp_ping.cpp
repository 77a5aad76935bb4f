#include "core/app/nodes/tcp_ping.h"

#include <algorithm>

#include "base/channel.h"
#include "base/tasks.h"
#include "core/corelog/masker.h"

namespace fenwa::app {
namespace {

// In the order in which they are tried.
std::vector<IP> addressesToTry(std::vector<IP> addresses, bool allowIPv6) {
  for (IP& address : addresses) address = address.Unmap();
  const auto v4 = std::ranges::find_if(addresses, &IP::Is4);
  const auto v6 = std::ranges::find_if(addresses, &IP::Is6);
  std::vector<IP> chosen;
  if (v6 != addresses.end() && (allowIPv6 || v4 == addresses.end())) chosen.push_back(*v6);
  if (v4 != addresses.end()) chosen.push_back(*v4);
  return chosen;
}

}  // namespace

Measurement TcpPing(const Context& ctx, Clock& clock, const PingNetwork& network, const sub::Node& node,
                    const sub::Profile& profile, Duration limit) {
  const std::string& server = node.Outbound.Server;
  const auto port = static_cast<uint16_t>(node.Outbound.ServerPort);
  if (server.empty() || port == 0) return {};

  const Context whole = ctx.WithTimeout(limit + 3s);
  const auto literal = IP::Parse(server);
  const auto addresses =
      addressesToTry(literal ? std::vector{*literal} : network.Resolve(whole, server, profile), profile.IPv6);
  if (addresses.empty()) return {.Hint = "L1"};

  const auto failed = [](const IP& address) {
    return Measurement{.Hint = "L2 " + corelog::Suffix(address.String())};
  };
  const auto attempt = [&](const Context& ctx, const IP& address) -> Measurement {
    const Instant start = clock.Steady();
    if (!network.Connect(ctx.WithTimeout(limit), address, port)) return failed(address);
    return {.Millis = std::max<int64_t>(1, Millis(clock.Steady() - start))};
  };
  if (addresses.size() == 1) return attempt(whole, addresses[0]);

  Channel<Measurement> results;
  Tasks attempts(whole);
  attempts.Go([&](const Context& ctx) { results.Send(attempt(ctx, addresses[0])); });
  attempts.Go([&](const Context& ctx) {
    if (clock.Sleep(ctx, 300ms)) results.Send(attempt(ctx, addresses[1]));
  });
  Measurement first = results.Receive(whole).value_or(failed(addresses[0]));
  if (first.Millis > 0) return first;
  const auto second = results.Receive(whole);
  return second && second->Millis > 0 ? *second : first;
}

}  // namespace fenwa::app
