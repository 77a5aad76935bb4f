#include "protocol/names.h"

#include <filesystem>

namespace fenwa::protocol {

namespace {

constexpr std::string_view kPrefix = "com.fenwa.mac.";

}  // namespace

std::string BundleId(std::string_view tenantId) { return std::string(kPrefix) + std::string(tenantId); }

std::string ServiceSocketPath(std::string_view tenantId) {
  return "/var/run/" + BundleId(tenantId) + ".sock";
}

std::string UserSocketPath(std::string_view tenantId, std::string_view temporaryFolder, unsigned uid) {
  return std::filesystem::path(temporaryFolder) / (BundleId(tenantId) + "." + std::to_string(uid) + ".sock");
}

// Short, so that the socket's path stays within the 104 bytes that macOS takes.
std::string UserSocketFolderName(unsigned uid) { return std::string(kPrefix) + std::to_string(uid); }

}  // namespace fenwa::protocol
