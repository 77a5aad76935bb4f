#include "core/app/system/conflicts.h"

#include <algorithm>
#include <set>

#include <re2/re2.h>

#include "base/text.h"
#include "core/app/system/local_address.h"
#include "core/app/system/network_setup.h"
#include "core/app/system/route_table.h"

namespace fenwa::app {
namespace {

struct KnownApp {
  std::string_view Process;  // Part of the process's name, in lower case.
  std::string_view Name;
};

// clang-format off
constexpr KnownApp kKnownApps[] = {
    {"clash-verge", "Clash Verge"}, {"verge-mihomo", "Clash Verge"}, {"clash verge", "Clash Verge"},
    {"clashx", "ClashX"}, {"flclash", "FlClash"}, {"mihomo", "mihomo"}, {"clash-meta", "Clash Meta"},
    {"hiddify", "Hiddify"}, {"karing", "Karing"}, {"v2rayu", "V2rayU"}, {"v2rayxs", "V2RayXS"},
    {"v2rayn", "v2rayN"}, {"nekoray", "NekoRay"}, {"nekobox", "NekoBox"}, {"surge", "Surge"},
    {"stash", "Stash"}, {"shadowrocket", "Shadowrocket"}, {"quantumult", "Quantumult X"}, {"loon", "Loon"},
    {"tailscale", "Tailscale"}, {"wireguard", "WireGuard"}, {"openvpn", "OpenVPN"},
    {"tunnelblick", "Tunnelblick"}, {"globalprotect", "GlobalProtect"}, {"forticlient", "FortiClient"},
    {"anyconnect", "Cisco AnyConnect"}, {"expressvpn", "ExpressVPN"}, {"nordvpn", "NordVPN"},
    {"astrill", "Astrill"}};
// clang-format on

struct VPNService {
  std::string Name;
  std::string Device;    // Empty when the system does not tell.
  bool Primary = false;  // It takes over the default route.
};

VPNService readVPN(platform::Tools& tools, const std::string& id, const std::string& name) {
  const platform::Command show{.Program = platform::kScutil,
                               .Input = "show State:/Network/Service/" + id + "/IPv4\n"};
  const std::string state = tools.Run(Context().WithTimeout(5s), show).Out;
  VPNService service{.Name = name};
  for (const std::string_view line : Split(state, "\n")) {
    const auto field = Cut(line, " : ");
    if (!field) continue;
    const std::string_view key = Trim(field->first);
    const std::string_view value = Trim(field->second);
    if (key == "InterfaceName") service.Device = value;
    if (key == "OverridePrimary") service.Primary = value == "1" || EqualFold(value, "true");
  }
  return service;
}

std::vector<VPNService> connectedVPNs(platform::Tools& tools) {
  static const RE2 kConnected(R"re(^\*?\s*\((?:Connected|Connecting)\)\s+(\S+)\s+.*?"([^"]+)")re");
  const std::string listing = ToolOutput(tools, platform::kScutil, {"--nc", "list"});
  std::vector<VPNService> services;
  for (const std::string_view line : Split(listing, "\n")) {
    std::string id;
    std::string name;
    if (RE2::PartialMatch(Trim(line), kConnected, &id, &name)) services.push_back(readVPN(tools, id, name));
  }
  return services;
}

std::set<std::string> wideDevices(platform::Tools& tools) {
  std::set<std::string> devices;
  for (const char* family : {"inet", "inet6"}) {
    for (const Route& route : ReadRoutes(tools, family)) {
      if (!route.IsScoped() && route.IsWide()) devices.insert(route.Device);
    }
  }
  return devices;
}

std::vector<std::string> runningApps(platform::Tools& tools) {
  const std::string processes = ToolOutput(tools, platform::kPs, {"-axo", "comm="});
  std::vector<std::string> apps;
  for (const std::string_view line : Split(processes, "\n")) {
    const std::string process = Lower(Split(line, "/").back());
    for (const KnownApp& app : kKnownApps) {
      if (process.contains(app.Process) && std::ranges::count(apps, app.Name) == 0)
        apps.emplace_back(app.Name);
    }
  }
  return apps;
}

}  // namespace

Conflicts FindConflicts(platform::Tools& tools, const std::string& ownTunnel) {
  std::set<std::string> wide = wideDevices(tools);
  wide.erase(ownTunnel);

  Conflicts found;
  const auto services = connectedVPNs(tools);
  for (const VPNService& vpn : services) {
    if (vpn.Device.empty() || vpn.Primary || wide.contains(vpn.Device)) found.VPN.push_back(vpn.Name);
  }
  const auto servicesOn = [&](std::string_view device) {
    return std::ranges::count(services, device, &VPNService::Device);
  };
  for (const std::string& device : wide) {
    if (device.starts_with("utun") && servicesOn(device) == 0) found.TUN.push_back(device);
  }
  // Services whose device is unknown can account for as many tunnels, which are then not named twice.
  if (servicesOn("") >= std::ssize(found.TUN)) found.TUN.clear();

  found.Apps = runningApps(tools);
  const auto proxies = NetworkSetup(tools).ProxiesInForce();
  if (const auto live = std::ranges::find_if(proxies, IsLiveLocal, &ProxySetting::Addr);
      live != proxies.end()) {
    found.Proxy = live->Addr;
  }
  return found;
}

std::string OwnTunnel(const std::vector<platform::Interface>& interfaces) {
  const auto isOurs = [](const IPPrefix& prefix) {
    const std::string text = prefix.Address.String();
    return text.starts_with("172.19.0.") || text.starts_with("fdfe:dcba:9876::");
  };
  for (const platform::Interface& device : interfaces) {
    if (device.Name.starts_with("utun") && device.Mtu == 9000 &&
        std::ranges::any_of(device.Addresses, isOurs)) {
      return device.Name;
    }
  }
  return {};
}

}  // namespace fenwa::app
