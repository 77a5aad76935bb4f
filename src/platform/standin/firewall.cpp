#include <fmt/format.h>

#include "platform/standin/answers.h"

namespace fenwa::platform::standin {
namespace {

Output listApps(const ApplicationFirewall& firewall) {
  std::string text = fmt::format("ALF: total number of apps = {} \n\n", firewall.Allowed.size());
  int number = 0;
  for (const auto& [path, allowed] : firewall.Allowed) {
    text += fmt::format("{} :  {} \n \t ( {} incoming connections ) \n\n", ++number, path,
                        allowed ? "Allow" : "Block");
  }
  return Print(text);
}

}  // namespace

Output Socketfilterfw(State& state, const Command& command) {
  ApplicationFirewall& firewall = state.Firewall;
  if (Matches(command, {"--getglobalstate"})) {
    return Print(firewall.On ? "Firewall is enabled. (State = 1)\n" : "Firewall is disabled. (State = 0)\n");
  }
  if (Matches(command, {"--getblockall"})) {
    return Print(
        fmt::format("Firewall has block all state set to {}.\n", firewall.BlockAll ? "enabled" : "disabled"));
  }
  if (Matches(command, {"--listapps"})) return listApps(firewall);
  if (Matches(command, {"--add", "*"})) {
    firewall.Allowed.try_emplace(command.Arguments[1], true);
    return Print("Application at path ( " + command.Arguments[1] + " ) added to firewall \n");
  }
  const bool unblock = Matches(command, {"--unblockapp", "*"});
  if (!unblock && !Matches(command, {"--getappblocked", "*"})) return Usage(command);
  const auto app = firewall.Allowed.find(command.Arguments[1]);
  if (app == firewall.Allowed.end()) return Print("The application is not part of the firewall \n");
  app->second |= unblock;
  return Print(
      fmt::format("Incoming connection to the application is {} \n", app->second ? "permitted" : "blocked"));
}

}  // namespace fenwa::platform::standin
