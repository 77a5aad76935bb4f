#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/app/system/network_setup.h"
#include "core/corelog/log.h"
#include "core/store/store.h"

namespace fenwa::app {

struct ServiceProxy {
  std::map<std::string, ManualProxy> Manual;  // By kind; one that could not be read is absent.
  std::string PAC;  // Empty when off, "-" when on without a server, else the server.
  bool Discovery = false;

  void Describe(auto& field) {
    field("manual", Manual);
    field("pac", PAC, json::kOmitEmpty);
    field("discovery", Discovery, json::kOmitEmpty);
  }
};

struct ProxyBackup {
  int Port = 0;  // The one that the core put into the services.
  std::map<std::string, ServiceProxy> Services;

  void Describe(auto& field) {
    field("port", Port);
    field("services", Services);
  }
};

// A service's proxy settings, in which the core's own `port` counts as not set.
ServiceProxy ReadServiceProxy(const NetworkSetup& setup, const std::string& service, int port);

// Points the network services' proxies at the core, and gives them back their own. A service is changed only
// once its settings are in the backup, and leaves the backup only once it has them back, so the core may be
// killed at any point. Failures are logged and stop nothing else. SystemSettings serialises its use.
class SystemProxy {
 public:
  SystemProxy(NetworkSetup setup, store::Store& store) : setup_(setup), store_(store) {}

  void Apply(corelog::Log& log, int port);
  // While applied: does the same to the services that have appeared since.
  void FollowNewServices(corelog::Log& log);
  // Also puts back what an earlier process left.
  void Restore(corelog::Log& log);

  bool Applied() const { return applied_; }
  std::optional<ProxyBackup> Backup() const;

 private:
  bool save(corelog::Log& log, const ProxyBackup& backup);
  void pointAtCore(corelog::Log& log, const std::string& service, const ServiceProxy& saved, int port);
  // `port` is the core's own, as the backup holds it.
  Result<> putBack(const std::string& service, const ServiceProxy& saved, int port);
  // Leaves in `backup` the services that could not be put back.
  void putAllBack(corelog::Log& log, ProxyBackup& backup);

  const NetworkSetup setup_;
  store::Store& store_;
  bool applied_ = false;  // By this process; a backup without it is a leftover.
};

}  // namespace fenwa::app
