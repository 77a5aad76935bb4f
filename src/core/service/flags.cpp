#include "core/service/flags.h"

#include <map>

#include <fmt/format.h>

#include "base/text.h"

namespace fenwa::service {

Result<Flags> ParseFlags(std::span<const std::string_view> arguments) {
  static const std::map<std::string_view, bool Flags::*> kSwitches = {
      {"-service", &Flags::Service},
      {"-version", &Flags::Version},
      {"-help", &Flags::Help},
      {"-h", &Flags::Help},
      {"--help", &Flags::Help},
      {"-clear-dead-proxy", &Flags::ClearDeadProxy},
      {"-remove-old-client", &Flags::RemoveOldClient},
      {"-dry-run", &Flags::DryRun},
  };
  Flags flags;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (const auto found = kSwitches.find(arguments[i]); found != kSwitches.end()) {
      flags.*found->second = true;
      continue;
    }
    const auto joined = Cut(arguments[i], "=");
    const std::string_view name = joined ? joined->first : arguments[i];
    if (name != "-dir" && name != "-parent") return Fail(fmt::format("unknown flag {}", arguments[i]));
    const std::string_view value = joined ? joined->second : ++i < arguments.size() ? arguments[i] : "";
    if (value.empty()) return Fail(fmt::format("{} needs a value", name));
    if (name == "-dir") {
      flags.Dir = value;
    } else {
      flags.Parent = ParseInt<pid_t>(value).value_or(0);
      if (flags.Parent <= 0) return Fail("-parent needs a process id");
    }
  }
  if (flags.DryRun && !flags.RemoveOldClient) return Fail("-dry-run needs -remove-old-client");
  return flags;
}

}  // namespace fenwa::service
