#include "platform/tools.h"

#include <cstdlib>

#include "platform/standin/standin.h"

namespace fenwa::platform {

std::unique_ptr<Tools> SystemTools(const std::filesystem::path& dataFolder) {
  const char* named = std::getenv("FENWA_SYSTEM_STATE");
  return std::make_unique<standin::StandIn>(named && *named ? named : dataFolder / "system-state.json");
}

}  // namespace fenwa::platform
