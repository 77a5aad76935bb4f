#pragma once

#include <string>
#include <string_view>

// The names under which one tenant's programs find each other.
namespace fenwa::protocol {

// Names the tenant's data folders, sockets and launchd jobs.
std::string BundleId(std::string_view tenantId);

// Where the root service listens, for every local user.
std::string ServiceSocketPath(std::string_view tenantId);

// Where the per-user core of user `uid` listens, in the user's temporary folder.
std::string UserSocketPath(std::string_view tenantId, std::string_view temporaryFolder, unsigned uid);

// The folder that user `uid`'s programs, of every tenant, make for their sockets in a shared temporary folder
// such as "/tmp", and use as theirs.
std::string UserSocketFolderName(unsigned uid);

}  // namespace fenwa::protocol
