#pragma once

#include <filesystem>
#include <memory>

#include "platform/program.h"

namespace fenwa::platform {

inline constexpr const char* kDscacheutil = "/usr/bin/dscacheutil";
inline constexpr const char* kIpconfig = "/usr/sbin/ipconfig";
inline constexpr const char* kKillall = "/usr/bin/killall";
inline constexpr const char* kLaunchctl = "/bin/launchctl";
inline constexpr const char* kNetstat = "/usr/sbin/netstat";
inline constexpr const char* kNetworksetup = "/usr/sbin/networksetup";
inline constexpr const char* kOpen = "/usr/bin/open";
inline constexpr const char* kPkgutil = "/usr/sbin/pkgutil";
inline constexpr const char* kPs = "/bin/ps";
inline constexpr const char* kScutil = "/usr/sbin/scutil";
inline constexpr const char* kSocketfilterfw = "/usr/libexec/ApplicationFirewall/socketfilterfw";

// The one way to the macOS command-line tools. Safe to call from several threads.
class Tools {
 public:
  virtual ~Tools() = default;

  // As RunProgram: the context's deadline is the tool's time limit.
  virtual Output Run(const Context& ctx, const Command& command) = 0;
};

// On macOS, the tools themselves. Elsewhere a stand-in (platform/standin/) that keeps its state in the file
// named by FENWA_SYSTEM_STATE, or else in `dataFolder`.
std::unique_ptr<Tools> SystemTools(const std::filesystem::path& dataFolder);

}  // namespace fenwa::platform
