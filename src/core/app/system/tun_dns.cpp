#include "core/app/system/tun_dns.h"

#include <unistd.h>

#include <re2/re2.h>

#include "base/ip.h"
#include "base/json.h"
#include "base/text.h"
#include "core/app/system/local_address.h"
#include "core/app/system/route_table.h"
#include "core/netx/stack.h"

namespace fenwa::app {
namespace {

constexpr char kFile[] = "dns-backup.bin";

DNSBackup::Servers tunnelServers() { return {"223.5.5.5", "119.29.29.29"}; }

void flushCache(platform::Tools& tools) {
  if (geteuid() != 0) return;
  RunTool(tools, platform::kDscacheutil, {"-flushcache"});
  RunTool(tools, platform::kKillall, {"-HUP", "mDNSResponder"});
}

// The physical device that carries the IPv4 default route.
std::string primaryDevice(platform::Tools& tools) {
  for (const Route& route : ReadRoutes(tools, "inet")) {
    if (route.IsDefault() && !route.Device.starts_with("utun") && !route.Device.starts_with("lo"))
      return route.Device;
  }
  return {};
}

DNSBackup::Servers dhcpServers(platform::Tools& tools, const std::string& device) {
  static const RE2 kServers(R"((?m)^domain_name_server \(ip_mult\): \{([^}]*)\})");
  std::string list;
  RE2::PartialMatch(ToolOutput(tools, platform::kIpconfig, {"getpacket", device}), kServers, &list);
  DNSBackup::Servers servers;
  for (const std::string_view piece : Split(list, ",")) {
    if (const auto address = IP::Parse(Trim(piece)); address && !netx::IsFakeIP(*address))
      servers.emplace_back(Trim(piece));
  }
  return servers;
}

}  // namespace

void TunDNS::Apply(corelog::Log& log) {
  const auto earlier = Backup();
  if (earlier && applied_) return probes_.HoldSystemDNS(earlier->System);

  // The services that cannot be put back stay in the new backup, whether or not they are still listed.
  DNSBackup backup = earlier.value_or(DNSBackup());
  if (earlier) putAllBack(log, backup);
  // A leftover's list is from before any TUN DNS; the system may still be showing the tunnel's servers.
  if (backup.System.empty()) backup.System = probes_.SystemDNS();
  for (const NetworkService& service : setup_.DeviceServices()) {
    if (!backup.Services.contains(service.Name)) remember(backup, service.Name);
  }
  if (backup.Services.empty()) return;
  backup.Proxies = setup_.ProxiesInForce();
  std::erase_if(backup.Proxies, [](const ProxySetting& proxy) { return !IsLiveLocal(proxy.Addr); });
  if (!save(log, backup)) return;

  applied_ = true;
  probes_.HoldSystemDNS(backup.System);
  for (const ProxySetting& proxy : backup.Proxies)
    std::ignore = setup_.SetProxyState(proxy.Service, proxy.Kind, false);
  for (const auto& entry : backup.Services) pointAtTunnel(log, entry.first);
  flushCache(tools_);
}

bool TunDNS::FollowNetwork(corelog::Log& log) {
  auto backup = Backup();
  if (!applied_ || !backup) return false;
  const auto services = setup_.DeviceServices();
  for (const NetworkService& service : services) {
    if (backup->Services.contains(service.Name) || !remember(*backup, service.Name)) continue;
    if (!save(log, *backup)) return false;
    pointAtTunnel(log, service.Name);
  }

  const Servers real = networkServers(*backup, services);
  if (real.empty() || real == backup->System) return false;
  backup->System = real;
  probes_.HoldSystemDNS(real);
  std::ignore = store_.WriteProtected(kFile, json::Encode(*backup));
  return true;
}

void TunDNS::Restore(corelog::Log& log) {
  if (auto backup = Backup()) putAllBack(log, *backup);
}

std::optional<DNSBackup> TunDNS::Backup() const {
  auto backup = json::Decode<DNSBackup>(store_.ReadProtected(kFile).value_or(""));
  if (!backup) return std::nullopt;
  return std::move(*backup);
}

bool TunDNS::save(corelog::Log& log, const DNSBackup& backup) {
  const auto written = store_.WriteProtected(kFile, json::Encode(backup));
  if (!written) log.App("保存 DNS 设置失败：" + written.error().Message);
  return written.has_value();
}

bool TunDNS::remember(DNSBackup& backup, const std::string& service) const {
  const auto servers = setup_.DNSServers(service);
  if (!servers) return false;
  // The tunnel's servers can only be left from a run whose backup was lost.
  backup.Services[service] = *servers == tunnelServers() ? Servers() : *servers;
  return true;
}

void TunDNS::pointAtTunnel(corelog::Log& log, const std::string& service) {
  const auto set = setup_.SetDNSServers(service, tunnelServers());
  if (!set) log.App("设置 DNS 失败：" + service + " " + set.error().Message);
}

void TunDNS::putAllBack(corelog::Log& log, DNSBackup& backup) {
  std::erase_if(backup.Services, [&](const auto& entry) {
    const auto restored = setup_.SetDNSServers(entry.first, entry.second.value_or(Servers()));
    if (!restored) log.App("还原 DNS 失败：" + entry.first + " " + restored.error().Message);
    return restored.has_value();
  });
  for (const ProxySetting& proxy : std::exchange(backup.Proxies, {})) {
    if (Listening(proxy.Addr) && !setup_.SetProxyState(proxy.Service, proxy.Kind, true)) {
      log.App("恢复其他程序的系统代理失败：" + proxy.Service);
    }
  }
  applied_ = false;
  probes_.ReleaseSystemDNS();
  if (backup.Services.empty()) return store_.Remove(kFile);
  std::ignore = store_.WriteProtected(kFile, json::Encode(backup));
}

DNSBackup::Servers TunDNS::networkServers(const DNSBackup& backup,
                                          const std::vector<NetworkService>& services) const {
  const std::string device = primaryDevice(tools_);
  if (device.empty()) return {};
  if (const auto service = std::ranges::find(services, device, &NetworkService::Device);
      service != services.end()) {
    const auto saved = backup.Services.find(service->Name);
    if (saved != backup.Services.end() && saved->second && !saved->second->empty()) return *saved->second;
  }
  return dhcpServers(tools_, device);
}

}  // namespace fenwa::app
