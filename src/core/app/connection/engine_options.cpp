#include "core/app/connection/engine_options.h"

#include "base/text.h"
#include "core/app/nodes/node_servers.h"
#include "core/assets/assets.h"

namespace fenwa::app {

Result<config::Options> BaseOptions(const tenant::Config& tenant, const store::Store& store,
                                    const sub::Profile& profile, std::string_view cacheFile) {
  const auto ruleSets = assets::InstallRuleSets(store.Dir() / "rules");
  if (!ruleSets) return Fail(ruleSets.error());
  config::Options options;
  options.RuleSetDir = *ruleSets;
  options.IPv6 = profile.IPv6;
  options.URLTest = tenant.LatencyURL;
  options.RemoteDNS = tenant.RemoteDNS;
  options.ExtraRoots = assets::RootPEMs();
  options.CacheFile = store.CachePath(cacheFile);
  return options;
}

void ChooseDNS(config::DnsProbes& probes, const sub::Profile& profile, const std::vector<sub::Node>& nodes,
               config::Options& options) {
  if (profile.DNS) {
    options.DNS = probes.WorkingDNS(*profile.DNS, NodeServers(nodes));
  } else {
    options.DirectDNS = probes.WorkingDirectDNS();
  }
}

std::string DescribeDNS(const config::Options& options) {
  if (!options.DNS) return "d " + options.DirectDNS;
  std::vector<std::string> items;
  const auto add = [&](const char* role, const std::vector<std::string>& servers) {
    if (!servers.empty() && !servers.front().empty()) items.push_back(role + servers.front());
  };
  add("m ", options.DNS->Nameserver);
  add("d ", options.DNS->Direct);
  add("b ", options.DNS->Bootstrap);
  add("n ", options.DNS->ProxyServer);
  add("f ", options.DNS->Fallback);
  return Join(items, " / ");
}

}  // namespace fenwa::app
