#pragma once

#include <string>
#include <string_view>

// The names under which one tenant's programs find each other.
namespace fenwa::protocol {

// Names the tenant's data folders, sockets and launchd jobs.
std::string BundleId(std::string_view tenantId);

// Where the root service listens, for every local user.
std::string ServiceSocketPath(std::string_view tenantId);

// Where the per-user core of user `uid` listens.
std::string UserSocketPath(std::string_view tenantId, std::string_view temporaryFolder, unsigned uid);

}  // namespace fenwa::protocol
