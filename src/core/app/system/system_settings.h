#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/app/system/name_lookups.h"
#include "core/app/system/system_proxy.h"
#include "core/app/system/tun_dns.h"

namespace fenwa::app {

// Switches off every system proxy that points at a local port where nothing listens, and answers the last
// such address, or an empty text. For a process that holds no SystemSettings.
std::string ClearDeadLocalProxy(platform::Tools& tools);

// The computer's proxy and DNS settings. One per process, whatever the number of users: it changes them
// under one lock, and has at most one of the two in place. No operation fails; what goes wrong is written to
// the log of whoever asked.
class SystemSettings {
 public:
  // `backups` is the machine's data folder in the root service, else the user's.
  SystemSettings(platform::Tools& tools, store::Store& backups, config::DnsProbes& probes)
      : tools_(tools), setup_(tools), proxy_(setup_, backups), dns_(tools, backups, probes) {}

  void UseProxy(corelog::Log& log, int port);
  void UseTunnel(corelog::Log& log);
  // Takes in new network services. True when the real DNS behind the tunnel has changed.
  bool FollowNetwork(corelog::Log& log);

  // Gives back everything that this or an earlier process changed. `taken` is asked under the lock whether
  // the settings have meanwhile come to serve another user's connection, and then they stay.
  void Restore(corelog::Log& log, const std::function<bool()>& taken = {});
  void RestoreDNS(corelog::Log& log);
  std::string ClearDeadLocalProxy();

  // Another program's live system proxy as an "http://" or "socks5://" address, or an empty text. Each proxy
  // that it tries costs at most 500 ms, the lookup of its name included.
  std::string OtherProxy(int ownPort) const;

  std::optional<ProxyBackup> SavedProxies() const;
  std::optional<DNSBackup> SavedDNS() const;

 private:
  platform::Tools& tools_;
  const NetworkSetup setup_;
  mutable std::mutex mutex_;
  SystemProxy proxy_;
  TunDNS dns_;
  mutable NameLookups names_;  // of other programs' proxies
};

}  // namespace fenwa::app
