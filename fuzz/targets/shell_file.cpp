// A shell's start-up file.

#include "desktop/model/proxy_env_lines.h"
#include "fuzz/support/target.h"

namespace fenwa::fuzz {
namespace {

using namespace desktop;

// Text that cannot be decoded ends the run early, so the checks apply just to input that decoded()
// accepts.
void run(std::string_view input) {
  const auto text = ProxyEnv::decoded(input);
  if (!text) return;
  Check(text->toStdString() == input, "a file is written back as it was read");
  const QStringList lines = text->split('\n');
  const std::vector<bool> continued = ProxyEnv::continuations(lines);
  for (const ProxyEnv::Line& line : ProxyEnv::deadLines(*text, [](const auto&) { return true; })) {
    // For an index out of range value() gives an empty string, which fails against a line with
    // text, while at() below would throw.
    Check(lines.value(line.index) == line.text, "a dead line stands where it is said to");
    Check(!continued.at(line.index), "a dead line begins a command");
  }
}

const bool kRegistered = Register("shell_file", run);

}  // namespace
}  // namespace fenwa::fuzz
