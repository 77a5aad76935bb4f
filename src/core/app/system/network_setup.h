#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fields.h"
#include "platform/tools.h"

namespace fenwa::app {

// The kinds of manual proxy, as networksetup spells them in its commands.
inline constexpr std::array kProxyKinds{"web", "secureweb", "socksfirewall"};
// Automatic configuration, which is switched like a kind of proxy.
inline constexpr const char* kAutoKind = "auto";

struct NetworkService {
  std::string Name;
  std::string Device;
};

struct ManualProxy {
  bool On = false;
  std::string Server;
  std::string Port;

  bool HasAddress() const { return !Server.empty() && !Port.empty(); }
  std::string Address() const;

  void Describe(auto& field) {
    field("on", On);
    field("server", Server, json::kOmitEmpty);
    field("port", Port, json::kOmitEmpty);
  }
};

// One proxy setting of one service that is switched on.
struct ProxySetting {
  std::string Service;
  std::string Kind;
  std::string Addr;  // For kAutoKind, the server of the configuration script.

  void Describe(auto& field) {
    field("service", Service);
    field("kind", Kind);
    field("addr", Addr);
  }
};

// Runs a tool for at most 10 s. Nothing cancels it: a change of the system's settings is never cut short.
platform::Output RunTool(platform::Tools& tools, const char* program, std::vector<std::string> arguments);
// What the tool printed; empty when it failed.
std::string ToolOutput(platform::Tools& tools, const char* program, std::vector<std::string> arguments);

// The network services' settings, read and changed through networksetup. It keeps no state. A query that
// fails gives nothing; a change that fails gives the tool's own words.
class NetworkSetup {
 public:
  enum class Services { Enabled, All };

  explicit NetworkSetup(platform::Tools& tools) : tools_(tools) {}

  // The enabled services that have a device, in service order.
  std::vector<NetworkService> DeviceServices() const;
  // Device name → name of its hardware port.
  std::map<std::string, std::string> HardwarePorts() const;

  std::optional<ManualProxy> Proxy(const std::string& service, std::string_view kind) const;
  // While automatic configuration is on: the script's server and port, or empty when it has none.
  std::optional<std::string> AutoConfig(const std::string& service) const;
  bool Discovery(const std::string& service) const;
  // By service, then by kind, with automatic configuration last.
  std::vector<ProxySetting> ProxiesInForce(Services which = Services::Enabled) const;
  // The manual servers; an empty list for a service that takes them from the network.
  std::optional<std::vector<std::string>> DNSServers(const std::string& service) const;

  // Also switches that kind on.
  Result<> SetProxy(const std::string& service, std::string_view kind, const ManualProxy& proxy) const;
  Result<> SetProxyState(const std::string& service, std::string_view kind, bool on) const;
  Result<> SetDiscovery(const std::string& service, bool on) const;
  Result<> SetDNSServers(const std::string& service, const std::vector<std::string>& servers) const;

 private:
  std::optional<std::string> query(std::vector<std::string> arguments) const;
  Result<> change(std::vector<std::string> arguments) const;

  platform::Tools& tools_;
};

}  // namespace fenwa::app
