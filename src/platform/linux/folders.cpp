/*
 * Derives the user's folders from environment variables, falling back to paths below the home
 * folder for data and logs, and to nothing for temporary files.
 */
#include "platform/folders.h"

#include <cstdlib>

namespace fenwa::platform {
namespace {

Result<std::filesystem::path> xdgFolder(const char* variable, const char* belowHome) {
  // A relative value is passed over like an unset one: XDG_DATA_HOME=data still gives .local/share
  // below the home folder.
  if (const char* folder = std::getenv(variable); folder && *folder == '/') return folder;
  auto home = HomeFolder();
  if (home) *home /= belowHome;
  return home;
}

}  // namespace

Result<std::filesystem::path> UserSupportFolder() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path MachineSupportFolder() { return "/var/lib"; }

Result<std::filesystem::path> UserLogFolder() { return xdgFolder("XDG_STATE_HOME", ".local/state"); }

std::optional<std::filesystem::path> UserTemporaryFolder() {
  // The session's own folder, where the system has one.
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    if (const char* folder = std::getenv(variable); folder && *folder) return folder;
  }
  return std::nullopt;
}

}  // namespace fenwa::platform
