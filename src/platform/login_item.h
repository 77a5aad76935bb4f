#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace fenwa::platform {

// The argument that tells this program that the login started it.
inline constexpr std::string_view kAutostartArgument = "--autostart";

// Starts this program when the user logs in: a launch agent on macOS, an autostart entry elsewhere.
class LoginItem {
 public:
  explicit LoginItem(std::string bundleId) : bundleId_(std::move(bundleId)) {}

  bool Enabled() const;
  Result<> Set(bool enabled) const;

 private:
  Result<std::filesystem::path> file() const;
  std::string entryFor(const std::filesystem::path& program) const;

  std::string bundleId_;
};

}  // namespace fenwa::platform
