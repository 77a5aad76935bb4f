#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "base/ip.h"
#include "base/text.h"
#include "platform/standin/answers.h"

namespace fenwa::platform::standin {
namespace {

using Values = std::span<const std::string>;

constexpr const char* kHeading = "An asterisk (*) denotes that a network service is disabled.\n";

Output invalid() { return Exit(4, "** Error: The parameters were not valid.\n"); }

const char* yesNo(bool on) { return on ? "Yes" : "No"; }

Output listServices(const State& state) {
  std::string text = kHeading;
  for (const NetworkService& service : state.Services)
    text += (service.Enabled ? "" : "*") + service.Name + "\n";
  return Print(text);
}

Output listOrder(const State& state) {
  std::string text = kHeading;
  int number = 0;
  for (const NetworkService& service : state.Services) {
    text += fmt::format("({0}) {1}\n(Hardware Port: {1}, Device: {2})\n\n",
                        service.Enabled ? std::to_string(++number) : "*", service.Name, service.Device);
  }
  return Print(text);
}

Output listPorts(const State& state) {
  std::string text;
  for (const NetworkService& service : state.Services) {
    if (service.Device.empty()) continue;
    text +=
        fmt::format("\nHardware Port: {}\nDevice: {}\nEthernet Address: N/A\n", service.Name, service.Device);
  }
  return Print(text + "\nVLAN Configurations\n===================\n");
}

Output setSwitch(bool& setting, Values values) {
  if (values.size() != 1 || (values[0] != "on" && values[0] != "off")) return invalid();
  setting = values[0] == "on";
  return {};
}

Output setProxy(ManualProxy& proxy, Values values) {
  const auto port = values.size() == 2 ? ParseInt<uint16_t>(values[1]) : std::nullopt;
  if (!port) return invalid();
  proxy = {.On = true, .Server = values[0], .Port = *port};
  return {};
}

Output getDns(const NetworkService& service) {
  if (service.Dns.empty()) return Print("There aren't any DNS Servers set on " + service.Name + ".\n");
  return Print(Join(service.Dns, "\n") + "\n");
}

Output setDns(NetworkService& service, Values values) {
  if (values.empty()) return invalid();
  if (values.size() == 1 && values[0] == "Empty") values = {};
  for (const std::string& server : values) {
    if (!IP::Parse(server))
      return Exit(4, server + " is not a valid IP address. No changes were saved...\n" + invalid().Out);
  }
  service.Dns.assign(values.begin(), values.end());
  return {};
}

Output onService(NetworkService& service, const std::string& verb, Values values) {
  const std::pair<std::string, ManualProxy&> kinds[] = {{"webproxy", service.Web},
                                                        {"securewebproxy", service.SecureWeb},
                                                        {"socksfirewallproxy", service.Socks}};
  for (const auto& [kind, proxy] : kinds) {
    if (verb == "-set" + kind) return setProxy(proxy, values);
    if (verb == "-set" + kind + "state") return setSwitch(proxy.On, values);
    if (verb == "-get" + kind) {
      return Print(fmt::format("Enabled: {}\nServer: {}\nPort: {}\nAuthenticated Proxy Enabled: 0\n",
                               yesNo(proxy.On), proxy.Server, proxy.Port));
    }
  }
  if (verb == "-getautoproxyurl") {
    return Print(fmt::format("URL: {}\nEnabled: {}\n", service.PacUrl.empty() ? "(null)" : service.PacUrl,
                             yesNo(service.PacOn)));
  }
  if (verb == "-setautoproxystate") return setSwitch(service.PacOn, values);
  if (verb == "-getproxyautodiscovery")
    return Print(fmt::format("Auto Proxy Discovery: {}\n", service.Discovery ? "On" : "Off"));
  if (verb == "-setproxyautodiscovery") return setSwitch(service.Discovery, values);
  if (verb == "-getdnsservers") return getDns(service);
  if (verb == "-setdnsservers") return setDns(service, values);
  return Exit(5, "** Error: The command is not recognized.\n");
}

}  // namespace

Output Networksetup(State& state, const Command& command) {
  if (Matches(command, {"-listallnetworkservices"})) return listServices(state);
  if (Matches(command, {"-listnetworkserviceorder"})) return listOrder(state);
  if (Matches(command, {"-listallhardwareports"})) return listPorts(state);
  const Values arguments = command.Arguments;
  if (arguments.size() < 2) return invalid();
  const auto service = std::ranges::find(state.Services, arguments[1], &NetworkService::Name);
  if (service == state.Services.end()) {
    return Exit(4, arguments[1] + " is not a recognized network service.\n" + invalid().Out);
  }
  return onService(*service, arguments[0], arguments.subspan(2));
}

}  // namespace fenwa::platform::standin
