#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/app/system/network_setup.h"
#include "core/config/dns_probes.h"
#include "core/corelog/log.h"
#include "core/store/store.h"

namespace fenwa::app {

struct DNSBackup {
  using Servers = std::vector<std::string>;

  Servers System;  // The network's real resolvers.
  // Each service's manual servers; none, however written, when it takes them from the network.
  std::map<std::string, std::optional<Servers>> Services;
  std::vector<ProxySetting> Proxies;  // Other programs' local proxies, switched off meanwhile.

  void Describe(auto& field) {
    field("system", System);
    field("services", Services, json::kRequired);
    field("proxies", Proxies, json::kOmitEmpty);
  }
};

// Gives the network services DNS servers beyond the local network, so that lookups enter the tunnel, and
// gives them back their own. It is as safe against being killed as SystemProxy, and serialised like it.
// While it is applied, `probes` holds the network's real DNS servers.
class TunDNS {
 public:
  TunDNS(platform::Tools& tools, store::Store& store, config::DnsProbes& probes)
      : tools_(tools), setup_(tools), store_(store), probes_(probes) {}

  void Apply(corelog::Log& log);
  // While applied: takes in the services that have appeared since. True when the real DNS has changed.
  bool FollowNetwork(corelog::Log& log);
  // Also puts back what an earlier process left.
  void Restore(corelog::Log& log);

  std::optional<DNSBackup> Backup() const;

 private:
  using Servers = DNSBackup::Servers;

  bool save(corelog::Log& log, const DNSBackup& backup);
  // False when the service's servers cannot be read.
  bool remember(DNSBackup& backup, const std::string& service) const;
  void pointAtTunnel(corelog::Log& log, const std::string& service);
  // Leaves in `backup` the services that could not be put back.
  void putAllBack(corelog::Log& log, DNSBackup& backup);
  Servers networkServers(const DNSBackup& backup, const std::vector<NetworkService>& services) const;

  platform::Tools& tools_;
  const NetworkSetup setup_;
  store::Store& store_;
  config::DnsProbes& probes_;
  bool applied_ = false;  // By this process; a backup without it is a leftover.
};

}  // namespace fenwa::app
