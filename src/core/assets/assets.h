#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

// The data built into the core.
namespace fenwa::assets {

// Makes `folder` hold this build's "geosite-cn.rules" and "geoip-cn.rules", and answers it.
Result<std::filesystem::path> InstallRuleSets(const std::filesystem::path& folder);

// The root certificates trusted beside the system's, one PEM text each.
std::vector<std::string> RootPEMs();

}  // namespace fenwa::assets
