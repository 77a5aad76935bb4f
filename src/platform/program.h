#pragma once

#include <string>
#include <vector>

#include "base/context.h"
#include "base/result.h"

namespace fenwa::platform {

struct Command {
  std::string Program;  // An absolute path: no shell and no PATH is ever involved.
  std::vector<std::string> Arguments;
  std::string Input;  // All that the program finds on its standard input.
};

// What a program printed, however it ended.
struct Output {
  std::string Out;  // Standard output.
  std::string Err;  // Standard error.
  Result<> Status;  // An error when it could not start, was killed or exited with a status other than 0.

  std::string Combined() const { return Out + Err; }
};

// Runs a program to its end, or kills it when the context ends. It inherits no descriptor of ours.
Output RunProgram(const Context& ctx, const Command& command);

}  // namespace fenwa::platform
