#include "core/app/system/system_proxy.h"

#include "base/json.h"
#include "core/app/system/local_address.h"

namespace fenwa::app {
namespace {

constexpr char kFile[] = "proxy-backup.bin";
constexpr char kScriptWithoutServer[] = "-";

}  // namespace

ServiceProxy ReadServiceProxy(const NetworkSetup& setup, const std::string& service, int port) {
  ServiceProxy settings;
  for (const char* kind : kProxyKinds) {
    auto proxy = setup.Proxy(service, kind);
    if (!proxy) continue;
    if (proxy->Server == "(null)" || proxy->Port == "0") *proxy = {.On = proxy->On};
    settings.Manual[kind] = proxy->Address() == LoopbackAddress(port) ? ManualProxy() : *proxy;
  }
  if (const auto script = setup.AutoConfig(service))
    settings.PAC = script->empty() ? kScriptWithoutServer : *script;
  settings.Discovery = setup.Discovery(service);
  return settings;
}

void SystemProxy::Apply(corelog::Log& log, int port) {
  ProxyBackup backup = Backup().value_or(ProxyBackup());
  if (!applied_ && !backup.Services.empty()) putAllBack(log, backup);
  backup.Port = port;
  for (const NetworkService& service : setup_.DeviceServices()) {
    if (!backup.Services.contains(service.Name))
      backup.Services[service.Name] = ReadServiceProxy(setup_, service.Name, port);
  }
  if (backup.Services.empty()) return log.App("设置系统代理失败：没有找到网络服务");
  if (!save(log, backup)) return;
  applied_ = true;
  for (const auto& [service, saved] : backup.Services) pointAtCore(log, service, saved, port);
}

void SystemProxy::FollowNewServices(corelog::Log& log) {
  auto backup = Backup();
  if (!applied_ || !backup) return;
  for (const NetworkService& service : setup_.DeviceServices()) {
    if (backup->Services.contains(service.Name)) continue;
    const ServiceProxy& saved = backup->Services[service.Name] =
        ReadServiceProxy(setup_, service.Name, backup->Port);
    if (!save(log, *backup)) return;
    pointAtCore(log, service.Name, saved, backup->Port);
  }
}

void SystemProxy::Restore(corelog::Log& log) {
  if (auto backup = Backup()) putAllBack(log, *backup);
}

std::optional<ProxyBackup> SystemProxy::Backup() const {
  auto backup = json::Decode<ProxyBackup>(store_.ReadProtected(kFile).value_or(""));
  if (!backup) return std::nullopt;
  return std::move(*backup);
}

bool SystemProxy::save(corelog::Log& log, const ProxyBackup& backup) {
  const auto written = store_.WriteProtected(kFile, json::Encode(backup));
  if (!written) log.App("保存系统代理设置失败：" + written.error().Message);
  return written.has_value();
}

void SystemProxy::pointAtCore(corelog::Log& log, const std::string& service, const ServiceProxy& saved,
                              int port) {
  for (const char* kind : kProxyKinds) {
    const auto set = setup_.SetProxy(service, kind, {.Server = "127.0.0.1", .Port = std::to_string(port)});
    if (!set) log.App("设置系统代理失败：" + service + " " + set.error().Message);
  }
  if (!saved.PAC.empty()) std::ignore = setup_.SetProxyState(service, kAutoKind, false);
  if (saved.Discovery) std::ignore = setup_.SetDiscovery(service, false);
}

Result<> SystemProxy::putBack(const std::string& service, const ServiceProxy& saved, int port) {
  Result<> outcome;
  const auto note = [&](Result<> step) {
    if (!step) outcome = std::move(step);
  };
  for (const char* kind : kProxyKinds) {
    const auto entry = saved.Manual.find(kind);
    if (entry == saved.Manual.end()) {
      // Its setting could not be read when the core took its place, so there is nothing to give back; but
      // left on, it would point at a port that nobody serves any more.
      const auto now = setup_.Proxy(service, kind);
      if (now && now->On && now->Address() == LoopbackAddress(port))
        note(setup_.SetProxyState(service, kind, false));
      continue;
    }
    const ManualProxy& proxy = entry->second;
    const bool on = proxy.On && proxy.HasAddress() && !IsDeadLocal(proxy.Address());
    if (proxy.HasAddress()) note(setup_.SetProxy(service, kind, proxy));
    note(setup_.SetProxyState(service, kind, on));
  }
  if (!saved.PAC.empty() && !IsDeadLocal(saved.PAC)) note(setup_.SetProxyState(service, kAutoKind, true));
  if (saved.Discovery) note(setup_.SetDiscovery(service, true));
  return outcome;
}

void SystemProxy::putAllBack(corelog::Log& log, ProxyBackup& backup) {
  std::erase_if(backup.Services, [&](const auto& entry) {
    const auto restored = putBack(entry.first, entry.second, backup.Port);
    if (!restored) log.App("还原系统代理失败：" + entry.first + " " + restored.error().Message);
    return restored.has_value();
  });
  applied_ = false;
  if (backup.Services.empty()) return store_.Remove(kFile);
  std::ignore = store_.WriteProtected(kFile, json::Encode(backup));
}

}  // namespace fenwa::app
