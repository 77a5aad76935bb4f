#include "protocol/names.h"

#include <filesystem>

namespace fenwa::protocol {

std::string BundleId(std::string_view tenantId) { return "com.fenwa.mac." + std::string(tenantId); }

std::string ServiceSocketPath(std::string_view tenantId) {
  return "/var/run/" + BundleId(tenantId) + ".sock";
}

std::string UserSocketPath(std::string_view tenantId, std::string_view temporaryFolder, unsigned uid) {
  return std::filesystem::path(temporaryFolder) / (BundleId(tenantId) + "." + std::to_string(uid) + ".sock");
}

}  // namespace fenwa::protocol
