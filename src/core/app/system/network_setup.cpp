#include "core/app/system/network_setup.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include "base/ip.h"
#include "base/text.h"
#include "core/app/system/local_address.h"

namespace fenwa::app {
namespace {

using Field = std::pair<std::string_view, std::string_view>;

// The "key: value" lines of an answer.
std::vector<Field> fieldsOf(std::string_view output) {
  std::vector<Field> fields;
  for (const std::string_view line : Split(output, "\n")) {
    if (const auto field = Cut(line, ":")) fields.emplace_back(Trim(field->first), Trim(field->second));
  }
  return fields;
}

std::string scriptServer(std::string_view url) {
  const bool secure = url.starts_with("https://");
  url = TrimPrefix(url, secure ? "https://" : "http://");
  url = url.substr(0, url.find('/'));
  if (url.empty() || url == "(null)") return {};
  const auto server = HostPort::Parse(url, secure ? 443 : 80);
  return server ? server->String() : std::string(url);
}

const char* onOrOff(bool on) { return on ? "on" : "off"; }

}  // namespace

std::string ManualProxy::Address() const { return JoinAddress(Server, Port); }

platform::Output RunTool(platform::Tools& tools, const char* program, std::vector<std::string> arguments) {
  return tools.Run(Context().WithTimeout(10s), {.Program = program, .Arguments = std::move(arguments)});
}

std::string ToolOutput(platform::Tools& tools, const char* program, std::vector<std::string> arguments) {
  platform::Output output = RunTool(tools, program, std::move(arguments));
  return output.Status ? std::move(output.Out) : std::string();
}

std::vector<NetworkService> NetworkSetup::DeviceServices() const {
  // A disabled service has an asterisk in place of its number.
  static const RE2 kService(R"((?m)^\(\d+\) (.+)\n\(Hardware Port: [^,]*, Device: ([^)]*)\))");
  const std::string listing = query({"-listnetworkserviceorder"}).value_or("");
  re2::StringPiece rest(listing);
  std::vector<NetworkService> services;
  for (std::string name, device; RE2::FindAndConsume(&rest, kService, &name, &device);) {
    if (!Trim(device).empty()) services.push_back({std::string(Trim(name)), std::string(Trim(device))});
  }
  return services;
}

std::map<std::string, std::string> NetworkSetup::HardwarePorts() const {
  const std::string listing = query({"-listallhardwareports"}).value_or("");
  std::map<std::string, std::string> ports;
  std::string_view port;
  for (const auto& [key, value] : fieldsOf(listing)) {
    if (key == "Hardware Port") port = value;
    if (key == "Device" && !value.empty() && !port.empty())
      ports[std::string(value)] = std::exchange(port, {});
  }
  return ports;
}

std::optional<ManualProxy> NetworkSetup::Proxy(const std::string& service, std::string_view kind) const {
  const auto output = query({fmt::format("-get{}proxy", kind), service});
  if (!output) return std::nullopt;
  ManualProxy proxy;
  for (const auto& [key, value] : fieldsOf(*output)) {
    if (key == "Enabled") proxy.On = value == "Yes";
    if (key == "Server") proxy.Server = value;
    if (key == "Port") proxy.Port = value;
  }
  return proxy;
}

std::optional<std::string> NetworkSetup::AutoConfig(const std::string& service) const {
  const std::string output = query({"-getautoproxyurl", service}).value_or("");
  bool on = false;
  std::string server;
  for (const auto& [key, value] : fieldsOf(output)) {
    if (key == "Enabled") on = value == "Yes";
    if (key == "URL") server = scriptServer(value);
  }
  return on ? std::optional(server) : std::nullopt;
}

bool NetworkSetup::Discovery(const std::string& service) const {
  return query({"-getproxyautodiscovery", service}).value_or("").contains(": On");
}

std::vector<ProxySetting> NetworkSetup::ProxiesInForce(Services which) const {
  const std::string listing = query({"-listallnetworkservices"}).value_or("");
  const auto lines = Split(listing, "\n");
  std::vector<ProxySetting> settings;
  for (size_t i = 1; i < lines.size(); ++i) {  // The first line explains the asterisk of disabled services.
    const std::string_view line = Trim(lines[i]);
    if (line.empty() || (line.starts_with('*') && which == Services::Enabled)) continue;
    const std::string service(TrimPrefix(line, "*"));
    for (const char* kind : kProxyKinds) {
      const auto proxy = Proxy(service, kind);
      if (proxy && proxy->On && !proxy->Server.empty()) settings.push_back({service, kind, proxy->Address()});
    }
    const auto script = AutoConfig(service);
    if (script && !script->empty()) settings.push_back({service, kAutoKind, *script});
  }
  return settings;
}

std::optional<std::vector<std::string>> NetworkSetup::DNSServers(const std::string& service) const {
  const auto output = query({"-getdnsservers", service});
  if (!output) return std::nullopt;
  std::vector<std::string> servers;
  for (const std::string_view line : Split(*output, "\n")) {
    // A service without servers is answered with a sentence.
    if (const auto words = Fields(line); words.size() == 1) servers.emplace_back(words.front());
  }
  return servers;
}

Result<> NetworkSetup::SetProxy(const std::string& service, std::string_view kind,
                                const ManualProxy& proxy) const {
  return change({fmt::format("-set{}proxy", kind), service, proxy.Server, proxy.Port});
}

Result<> NetworkSetup::SetProxyState(const std::string& service, std::string_view kind, bool on) const {
  return change({fmt::format("-set{}proxystate", kind), service, onOrOff(on)});
}

Result<> NetworkSetup::SetDiscovery(const std::string& service, bool on) const {
  return change({"-setproxyautodiscovery", service, onOrOff(on)});
}

Result<> NetworkSetup::SetDNSServers(const std::string& service,
                                     const std::vector<std::string>& servers) const {
  std::vector<std::string> arguments{"-setdnsservers", service};
  arguments.insert(arguments.end(), servers.begin(), servers.end());
  if (servers.empty()) arguments.emplace_back("Empty");
  return change(std::move(arguments));
}

std::optional<std::string> NetworkSetup::query(std::vector<std::string> arguments) const {
  platform::Output output = RunTool(tools_, platform::kNetworksetup, std::move(arguments));
  if (!output.Status) return std::nullopt;
  return std::move(output.Out);
}

Result<> NetworkSetup::change(std::vector<std::string> arguments) const {
  const platform::Output output = RunTool(tools_, platform::kNetworksetup, std::move(arguments));
  if (!output.Status) return Fail(std::string(Trim(output.Combined())));
  return {};
}

}  // namespace fenwa::app
