#pragma once

#include <string>
#include <string_view>

#include "base/context.h"
#include "base/result.h"
#include "platform/tools.h"

namespace fenwa::app {

// Succeeds only when macOS finds the installer package signed for distribution, with a chain that it trusts,
// by a Developer ID Installer certificate of the team. A tool that fails or does not answer in time fails the
// check. The error's message is for the user, its cause says what the system found.
Result<> CheckPackageSignature(const Context& ctx, platform::Tools& tools, const std::string& package,
                               std::string_view team);

}  // namespace fenwa::app
