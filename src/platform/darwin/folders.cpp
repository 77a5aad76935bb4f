/*
 * Names the macOS folders: the user's ones are built on `HomeFolder` and pass on its failure, the
 * machine's is fixed.
 */
#include "platform/folders.h"

#include <limits.h>
#include <unistd.h>

#include <array>

namespace fenwa::platform {
namespace {

Result<std::filesystem::path> belowHome(const char* name) {
  auto home = HomeFolder();
  if (home) *home /= name;
  return home;
}

}  // namespace

Result<std::filesystem::path> UserSupportFolder() { return belowHome("Library/Application Support"); }

std::filesystem::path MachineSupportFolder() { return "/Library/Application Support"; }

Result<std::filesystem::path> UserLogFolder() { return belowHome("Library/Logs"); }

std::optional<std::filesystem::path> UserTemporaryFolder() {
  std::array<char, PATH_MAX> folder{};
  const size_t size = ::confstr(_CS_DARWIN_USER_TEMP_DIR, folder.data(), folder.size());
  // `confstr` returns the size it needs with the final NUL, so a larger one than the buffer means
  // a path cut short.
  if (size == 0 || size > folder.size()) return std::nullopt;
  return folder.data();
}

}  // namespace fenwa::platform
