#pragma once

#include <sys/types.h>

#include <filesystem>
#include <span>
#include <string_view>

#include "base/result.h"

namespace fenwa::service {

inline constexpr std::string_view kUsage = R"(Usage: fenwa-core [flags]

Without a flag that names another mode, serves the user who started it.

  -service             serve every user of the computer (needs root)
  -dir FOLDER          keep the data in FOLDER
  -parent PID          end when that process ends
  -version             print the version
  -help                print this
  -clear-dead-proxy    switch off system proxies that point at a local port where nothing listens
  -remove-old-client   clean up after the provider's previous client
  -dry-run             with -remove-old-client: change nothing
)";

struct Flags {
  bool Service = false;
  std::filesystem::path Dir;
  pid_t Parent = 0;
  bool Version = false;
  bool Help = false;
  bool ClearDeadProxy = false;
  bool RemoveOldClient = false;
  bool DryRun = false;
};

// A flag's value is the next argument, or follows "=".
Result<Flags> ParseFlags(std::span<const std::string_view> arguments);

}  // namespace fenwa::service
