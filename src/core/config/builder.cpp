#include "core/config/builder.h"

#include "base/text.h"
#include "core/config/dns_section.h"
#include "core/config/outbound_set.h"
#include "core/config/route_section.h"
#include "core/config/tags.h"

namespace fenwa::config {
namespace {

std::vector<proxy::InboundOptions> inbounds(const Options& options) {
  std::vector<proxy::InboundOptions> list;
  if (options.TUN) {
    list.push_back({.Type = "tun", .Tag = "tun-in", .Addresses = {"172.19.0.1/30"}, .Mtu = 9000});
    if (options.IPv6) list.back().Addresses.emplace_back("fdfe:dcba:9876::1/126");
  } else {
    list.push_back(
        {.Type = "mixed", .Tag = kMixedInbound, .Listen = "127.0.0.1", .ListenPort = options.MixedPort});
  }
  if (options.LanPort > 0) {
    list.push_back({.Type = "mixed",
                    .Tag = kLanInbound,
                    .Listen = "0.0.0.0",
                    .ListenPort = options.LanPort,
                    .Shared = true});
  }
  return list;
}

}  // namespace

Result<proxy::Options> Build(const std::vector<sub::Node>& nodes, const Options& options) {
  if (nodes.empty()) return Fail("no nodes");
  proxy::Options document{
      .Debug = options.Debug, .ExtraRoots = options.ExtraRoots, .CacheFile = options.CacheFile};
  OutboundSet outbounds(nodes, options);
  if (!options.TestOnly) {
    document.Inbounds = inbounds(options);
    document.Route = RouteSection(options, outbounds);
  }
  document.Route.Mode = options.Mode;
  document.Route.Final = kProxy;
  document.Route.BindInterface = options.BindInterface;
  document.Route.AutoDetectInterface = options.TUN;
  document.Dns = DnsSection(options);
  document.Outbounds = std::move(outbounds).Take();
  return document;
}

bool IsPlaceholder(const proxy::OutboundOptions& outbound) {
  const std::string server = Lower(Trim(outbound.Server));
  return server == "localhost" || server == "0.0.0.0" || server == "::1" || server == "::" ||
         server.starts_with("127.");
}

}  // namespace fenwa::config
