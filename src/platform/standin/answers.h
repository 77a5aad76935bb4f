#pragma once

#include <initializer_list>

#include "platform/program.h"
#include "platform/standin/state.h"

// One function for each tool that has something to say.
namespace fenwa::platform::standin {

Output Networksetup(State& state, const Command& command);
Output Ipconfig(State& state, const Command& command);
Output Scutil(State& state, const Command& command);
Output Netstat(State& state, const Command& command);
Output Launchctl(State& state, const Command& command);
Output Ps(State& state, const Command& command);
Output Pkgutil(State& state, const Command& command);
Output Socketfilterfw(State& state, const Command& command);

Output Print(std::string text);
Output Exit(int status, std::string out, std::string err = {});
// How a tool answers arguments that it does not understand.
Output Usage(const Command& command);

// Whether the arguments are exactly these; "*" stands for any one.
bool Matches(const Command& command, std::initializer_list<std::string_view> pattern);

}  // namespace fenwa::platform::standin
