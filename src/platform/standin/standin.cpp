#include "platform/standin/standin.h"

#include "platform/standin/answers.h"

namespace fenwa::platform::standin {
namespace {

constexpr size_t kCommandsKept = 500;

Output silent(State&, const Command&) { return {}; }

// There is no browser behind the stand-in, and a link must not be reported as opened.
Output openItem(State&, const Command& command) {
  const bool isLink = !command.Arguments.empty() && command.Arguments.back().starts_with("http");
  return isLink ? Exit(1, "", "No application knows how to open the URL.\n") : Output();
}

const std::map<std::string_view, Output (*)(State&, const Command&)> kAnswers = {
    {kDscacheutil, silent},
    {kIpconfig, Ipconfig},
    {kKillall, silent},
    {kLaunchctl, Launchctl},
    {kNetstat, Netstat},
    {kNetworksetup, Networksetup},
    {kOpen, openItem},
    {kPkgutil, Pkgutil},
    {kPs, Ps},
    {kScutil, Scutil},
    {kSocketfilterfw, Socketfilterfw},
};

std::string commandLine(const Command& command) {
  std::string line = std::filesystem::path(command.Program).filename();
  for (const std::string& argument : command.Arguments) line += " " + argument;
  return line;
}

const Fault* strike(std::vector<Fault>& faults, const std::string& line) {
  for (Fault& fault : faults) {
    if (!line.contains(fault.Match)) continue;
    if (fault.Skip == 0) {
      ++fault.Hits;
      return &fault;
    }
    --fault.Skip;
  }
  return nullptr;
}

}  // namespace

Output StandIn::Run(const Context& ctx, const Command& command) {
  const auto answer = kAnswers.find(command.Program);
  if (answer == kAnswers.end()) return {.Status = FailErrno(command.Program, ENOENT)};
  if (ctx.Done()) return {.Status = ctx.Check()};

  Output output;
  bool hangs = false;
  const Result<> stored = file_.Edit([&](State& state) {
    if (state.Commands.size() >= kCommandsKept) state.Commands.erase(state.Commands.begin());
    const Fault* fault = strike(state.Faults, state.Commands.emplace_back(commandLine(command)));
    hangs = fault && fault->Hang;
    output = fault ? Exit(1, "** Error: The command failed.\n") : answer->second(state, command);
  });
  if (!stored) return {.Status = stored};
  if (hangs) {
    ctx.Wait();
    return {.Status = ctx.Check()};
  }
  return output;
}

}  // namespace fenwa::platform::standin
