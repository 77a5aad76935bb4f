#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/panel/remote_config.h"

namespace fenwa::panel {

// The addresses of the support chat's page in order of preference: from the remote configuration when it
// names a complete service, else from the tenant's own type and value.
std::vector<std::string> SupportPages(std::string_view type, std::string_view value,
                                      const SupportConfig& remote);

}  // namespace fenwa::panel
