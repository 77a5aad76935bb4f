#include "core/app/system/network_report.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"
#include "core/app/system/conflicts.h"
#include "core/app/system/local_address.h"
#include "core/app/system/route_table.h"

namespace fenwa::app {
namespace {

using Lines = std::vector<std::string>;

constexpr size_t kMaxAdapters = 16;

std::string adapterKind(const std::string& name, const std::map<std::string, std::string>& hardwarePorts) {
  // clang-format off
  static constexpr std::pair<std::string_view, std::string_view> kKindOfPrefix[] = {
      {"utun", "虚拟（utun / VPN）"}, {"ipsec", "虚拟（utun / VPN）"}, {"bridge", "网桥（虚拟机 / 共享）"},
      {"vmenet", "虚拟机网卡"}, {"vmnet", "虚拟机网卡"}, {"vboxnet", "虚拟机网卡"}, {"ppp", "拨号 / PPP"},
      {"gif", "隧道"}, {"stf", "隧道"}, {"feth", "虚拟网卡"}, {"tap", "虚拟网卡"}, {"tun", "虚拟网卡"}};
  // clang-format on
  if (const auto port = hardwarePorts.find(name); port != hardwarePorts.end()) return port->second;
  for (const auto& [prefix, kind] : kKindOfPrefix) {
    if (name.starts_with(prefix)) return std::string(kind);
  }
  return "未知";
}

Lines ipv4Addresses(const platform::Interface& adapter) {
  Lines addresses;
  for (const IPPrefix& prefix : adapter.Addresses) {
    if (const IP address = prefix.Address.Unmap(); address.Is4()) addresses.push_back(address.String());
  }
  return addresses;
}

Lines adapterLines(platform::Tools& tools, const std::vector<platform::Interface>& interfaces) {
  std::vector<Route> defaults = ReadRoutes(tools, "inet");
  std::erase_if(defaults, std::not_fn(&Route::IsDefault));
  const auto primary = std::ranges::find_if_not(defaults, &Route::IsScoped);
  const auto hardwarePorts = NetworkSetup(tools).HardwarePorts();
  const std::string ownTunnel = OwnTunnel(interfaces);

  Lines lines;
  for (const platform::Interface& adapter : interfaces) {
    const Lines addresses = ipv4Addresses(adapter);
    const auto route = std::ranges::find(defaults, adapter.Name, &Route::Device);
    if (!adapter.Up || adapter.Loopback || (addresses.empty() && route == defaults.end())) continue;

    Lines parts{adapter.Name, adapterKind(adapter.Name, hardwarePorts),
                addresses.empty() ? "无 IPv4" : Join(addresses, "，")};
    const auto gateway = route == defaults.end() ? std::nullopt : IP::Parse(route->Gateway);
    if (gateway && gateway->Is4()) parts.push_back("网关 " + route->Gateway);
    if (adapter.Name == ownTunnel) parts.emplace_back("本软件的虚拟网卡");
    if (primary != defaults.end() && primary->Device == adapter.Name) parts.emplace_back("默认路由");
    lines.push_back("网卡：" + Join(parts, " · "));
    if (lines.size() == kMaxAdapters) break;
  }
  if (lines.empty()) lines.emplace_back("网卡：未读到");
  return lines;
}

std::string describe(const ProxySetting& proxy) {
  std::string_view label = proxy.Kind;
  if (proxy.Kind == "web") label = "HTTP";
  if (proxy.Kind == "secureweb") label = "HTTPS";
  if (proxy.Kind == "socksfirewall") label = "SOCKS";
  if (proxy.Kind == kAutoKind) label = "自动配置脚本（PAC）";
  return fmt::format("{} {} {}", proxy.Service, label, proxy.Addr);
}

std::string listOrNone(const Lines& items) { return items.empty() ? "无" : Join(items, "，"); }

std::string replacedProxiesLine(const ProxyBackup& backup) {
  Lines items;
  for (const auto& [service, saved] : backup.Services) {
    for (const auto& [kind, proxy] : saved.Manual) {
      if (proxy.On && !proxy.Server.empty()) items.push_back(describe({service, kind, proxy.Address()}));
    }
    if (!saved.PAC.empty()) items.push_back(service + " PAC");
  }
  std::ranges::sort(items);
  return "连接前的系统代理（断开后还原）：" + listOrNone(items);
}

std::string suspendedProxiesLine(const DNSBackup& backup) {
  Lines items;
  std::ranges::transform(backup.Proxies, std::back_inserter(items), describe);
  return items.empty() ? "" : "连接时暂时关掉的其他程序的系统代理：" + Join(items, "，");
}

std::string currentProxiesLine(platform::Tools& tools) {
  Lines items;
  for (const ProxySetting& proxy : NetworkSetup(tools).ProxiesInForce()) {
    items.push_back(describe(proxy));
    if (IsLoopback(proxy.Addr))
      items.back() += Listening(proxy.Addr) ? "（有程序在监听）" : "（没有程序监听）";
  }
  return "系统代理：" + listOrNone(items);
}

}  // namespace

std::string WriteNetworkReport(platform::Tools& tools, const SystemSettings& system,
                               const NetworkFacts& facts, std::string_view note) {
  std::string report;
  const auto add = [&](std::string_view content, std::string_view label = {}) {
    if (!content.empty()) report += fmt::format("{}{}\r\n", label, content);
  };

  add("【网络】");
  for (const std::string& line : adapterLines(tools, facts.Interfaces)) add(line);
  if (!facts.DefaultInterface.empty()) add(facts.DefaultInterface + (facts.TUN ? " · 1" : " · 0"), "N：");
  add(facts.Bypass, "B：");
  add(Join(facts.SystemDNS, "，"), "系统 DNS：");
  add(facts.DNSChoice, "D：");
  if (facts.Connected) {
    if (const auto backup = system.SavedProxies()) add(replacedProxiesLine(*backup));
    if (const auto backup = system.SavedDNS()) add(suspendedProxiesLine(*backup));
  }
  add(currentProxiesLine(tools));
  add(facts.HelloStatus);
  for (const std::string_view line : Split(note, "\n")) add(Trim(line));
  return report;
}

}  // namespace fenwa::app
