#include "base/file.h"
#include "platform/linux/processes.h"
#include "platform/standin/answers.h"

namespace fenwa::platform::standin {
namespace {

Output submit(State& state, const Command& command) {
  const auto& arguments = command.Arguments;
  if (arguments.size() < 5 || arguments[1] != "-l" || arguments[3] != "--") return Usage(command);
  const bool added = state.Jobs.try_emplace(arguments[2], arguments.begin() + 4, arguments.end()).second;
  return added ? Output() : Exit(1, "", "Operation already in progress\n");
}

Output printJob(const State& state, const std::string& target) {
  const std::string label = target.substr(target.rfind('/') + 1);
  if (!state.Jobs.contains(label)) {
    return Exit(113, "", "Bad request.\nCould not find service \"" + label + "\" in domain for system\n");
  }
  return Print(
      target +
      " = {\n\tactive count = 0\n\tstate = not running\n\truns = 0\n\tlast exit code = (never exited)\n}\n");
}

// The legacy form, which looks in the caller's own domain.
Output listJob(const State& state, const std::string& label) {
  const auto job = state.Jobs.find(label);
  if (job == state.Jobs.end()) {
    return Exit(113, "", "Could not find service \"" + label + "\" in domain for port\n");
  }
  std::string arguments;
  for (const std::string& argument : job->second) arguments += "\t\t\"" + argument + "\";\n";
  return Print("{\n\t\"LimitLoadToSessionType\" = \"System\";\n\t\"Label\" = \"" + label +
               "\";\n\t\"OnDemand\" = false;\n\t\"LastExitStatus\" = 0;\n\t\"ProgramArguments\" = (\n" +
               arguments + "\t);\n};\n");
}

}  // namespace

Output Launchctl(State& state, const Command& command) {
  const auto& arguments = command.Arguments;
  if (!arguments.empty() && arguments[0] == "submit") return submit(state, command);
  if (Matches(command, {"remove", "*"})) return state.Jobs.erase(arguments[1]) ? Output() : Exit(3, "");
  if (Matches(command, {"print", "*"})) return printJob(state, arguments[1]);
  if (Matches(command, {"list", "*"})) return listJob(state, arguments[1]);
  if (Matches(command, {"getenv", "*"})) {
    const auto variable = state.Environment.find(arguments[1]);
    return Print(variable == state.Environment.end() ? "" : variable->second + "\n");
  }
  if (Matches(command, {"unsetenv", "*"})) {
    state.Environment.erase(arguments[1]);
    return {};
  }
  return Usage(command);
}

Output Ps(State&, const Command& command) {
  if (!Matches(command, {"-axo", "comm="})) return Usage(command);
  std::string text;
  for (const auto& process : ProcessFolders()) {
    const std::string program = LinkTarget(process / "exe");
    text += program.empty() ? ReadFile(process / "comm").value_or("") : program + "\n";
  }
  return Print(text);
}

}  // namespace fenwa::platform::standin
