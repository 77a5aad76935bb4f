#include "core/app/system/system_settings.h"

#include "core/app/system/local_address.h"

namespace fenwa::app {
namespace {

std::string liveProxyOf(const ServiceProxy& settings, int ownPort, NameLookups& names) {
  for (const std::string_view kind : kProxyKinds) {
    const auto entry = settings.Manual.find(std::string(kind));
    if (entry == settings.Manual.end() || !entry->second.On || !entry->second.HasAddress()) continue;
    const std::string address = entry->second.Address();
    if (address == LoopbackAddress(ownPort) || !Listening(address, 500ms, &names)) continue;
    return (kind == "socksfirewall" ? "socks5://" : "http://") + address;
  }
  return {};
}

}  // namespace

std::string ClearDeadLocalProxy(platform::Tools& tools) {
  const NetworkSetup setup(tools);
  std::string cleared;
  for (const ProxySetting& proxy : setup.ProxiesInForce(NetworkSetup::Services::All)) {
    if (IsDeadLocal(proxy.Addr) && setup.SetProxyState(proxy.Service, proxy.Kind, false))
      cleared = proxy.Addr;
  }
  return cleared;
}

void SystemSettings::UseProxy(corelog::Log& log, int port) {
  const std::lock_guard lock(mutex_);
  dns_.Restore(log);
  proxy_.Apply(log, port);
}

void SystemSettings::UseTunnel(corelog::Log& log) {
  const std::lock_guard lock(mutex_);
  proxy_.Restore(log);
  dns_.Apply(log);
}

bool SystemSettings::FollowNetwork(corelog::Log& log) {
  const std::lock_guard lock(mutex_);
  proxy_.FollowNewServices(log);
  return dns_.FollowNetwork(log);
}

void SystemSettings::Restore(corelog::Log& log, const std::function<bool()>& taken) {
  const std::lock_guard lock(mutex_);
  if (taken && taken()) return;
  proxy_.Restore(log);
  dns_.Restore(log);
}

void SystemSettings::RestoreDNS(corelog::Log& log) {
  const std::lock_guard lock(mutex_);
  dns_.Restore(log);
}

std::string SystemSettings::ClearDeadLocalProxy() {
  // Without the lock a connect could replace a dead proxy between its being read and being switched off.
  const std::lock_guard lock(mutex_);
  return app::ClearDeadLocalProxy(tools_);
}

std::string SystemSettings::OtherProxy(int ownPort) const {
  std::unique_lock lock(mutex_);
  const auto replaced = proxy_.Applied() ? proxy_.Backup() : std::nullopt;
  lock.unlock();

  if (replaced) {
    ownPort = replaced->Port;  // Which may be another user's.
    for (const auto& entry : replaced->Services) {
      if (std::string proxy = liveProxyOf(entry.second, ownPort, names_); !proxy.empty()) return proxy;
    }
  }
  for (const NetworkService& service : setup_.DeviceServices()) {
    std::string proxy = liveProxyOf(ReadServiceProxy(setup_, service.Name, ownPort), ownPort, names_);
    if (!proxy.empty()) return proxy;
  }
  return {};
}

std::optional<ProxyBackup> SystemSettings::SavedProxies() const {
  const std::lock_guard lock(mutex_);
  return proxy_.Backup();
}

std::optional<DNSBackup> SystemSettings::SavedDNS() const {
  const std::lock_guard lock(mutex_);
  return dns_.Backup();
}

}  // namespace fenwa::app
