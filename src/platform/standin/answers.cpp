#include "platform/standin/answers.h"

#include <algorithm>

namespace fenwa::platform::standin {

Output Print(std::string text) { return {.Out = std::move(text)}; }

Output Exit(int status, std::string out, std::string err) {
  return {
      .Out = std::move(out), .Err = std::move(err), .Status = Fail("exit status " + std::to_string(status))};
}

Output Usage(const Command& command) { return Exit(64, "", "usage: " + command.Program + " [options]\n"); }

bool Matches(const Command& command, std::initializer_list<std::string_view> pattern) {
  return std::ranges::equal(
      command.Arguments, pattern,
      [](std::string_view argument, std::string_view wanted) { return wanted == "*" || argument == wanted; });
}

}  // namespace fenwa::platform::standin
