#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/result.h"
#include "platform/tools.h"

namespace fenwa::app {

// The CFBundleVersion of the application `bundleId` that the installer package holds, as its own PackageInfo
// says: what an announcement claims of the package counts for nothing. The package is expanded into
// `scratch`, a path where nothing is yet, which is removed again. The error's message is for the user.
Result<int64_t> PackageVersion(const Context& ctx, platform::Tools& tools, const std::string& package,
                               const std::filesystem::path& scratch, std::string_view bundleId);

}  // namespace fenwa::app
