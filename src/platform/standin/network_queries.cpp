#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"
#include "platform/routes.h"
#include "platform/standin/answers.h"

namespace fenwa::platform::standin {
namespace {

// netstat prints only the octets that the prefix covers, and the length only when they do not imply it.
std::string destinationText(const IPPrefix& destination) {
  if (destination.Bits == 0) return "default";
  if (destination.Bits == destination.Address.Bits()) return destination.Address.String();
  if (destination.Address.Is6()) return destination.String();
  const auto octets = destination.Address.Bytes().first((destination.Bits + 7) / 8);
  return fmt::format("{}{}", fmt::join(octets, "."),
                     destination.Bits % 8 ? fmt::format("/{}", destination.Bits) : "");
}

Output listVpns(const State& state) {
  std::string text = "Available network connection services in the current set (*=enabled):\n";
  for (const Vpn& vpn : state.Vpns) {
    text += fmt::format("* {:<16} {} IPSec              \"{}\" [IPSec]\n", "(" + vpn.Status + ")", vpn.Id,
                        vpn.Name);
  }
  return Print(text);
}

Output showKey(const State& state, std::string_view script) {
  for (const Vpn& vpn : state.Vpns) {
    if (vpn.Interface.empty() || script != "show State:/Network/Service/" + vpn.Id + "/IPv4\n") continue;
    return Print(fmt::format("<dictionary> {{\n  InterfaceName : {}\n{}}}\n", vpn.Interface,
                             vpn.OverridePrimary ? "  OverridePrimary : 1\n" : ""));
  }
  return Print("  No such key\n");
}

}  // namespace

Output Netstat(State&, const Command& command) {
  const bool v6 = Matches(command, {"-rn", "-f", "inet6"});
  if (!v6 && !Matches(command, {"-rn", "-f", "inet"})) return Usage(command);
  const auto routes = Routes();
  if (!routes) return Exit(1, "", "netstat: " + routes.error().Message + "\n");
  std::string text = fmt::format("Routing tables\n\n{}:\n", v6 ? "Internet6" : "Internet");
  text += "Destination        Gateway            Flags               Netif Expire\n";
  for (const Route& route : *routes) {
    if (route.Destination.Address.Is6() != v6) continue;
    text += fmt::format("{:<18} {:<18} {:<14} {:>10}\n", destinationText(route.Destination),
                        route.Gateway ? route.Gateway->String() : "link#1", route.Gateway ? "UGSc" : "UCS",
                        route.Interface);
  }
  return Print(text);
}

Output Ipconfig(State& state, const Command& command) {
  if (!Matches(command, {"getpacket", "*"})) return Usage(command);
  const auto service = std::ranges::find(state.Services, command.Arguments[1], &NetworkService::Device);
  if (service == state.Services.end() || service->DhcpDns.empty()) return Exit(1, "");
  return Print(
      "op = BOOTREPLY\noptions:\nOptions count is 3\ndhcp_message_type (uint8): ACK 0x5\n"
      "domain_name_server (ip_mult): {" +
      Join(service->DhcpDns, ", ") + "}\nend (none): \n");
}

Output Scutil(State& state, const Command& command) {
  if (Matches(command, {"--nc", "list"})) return listVpns(state);
  if (Matches(command, {})) return showKey(state, command.Input);
  return Usage(command);
}

}  // namespace fenwa::platform::standin
