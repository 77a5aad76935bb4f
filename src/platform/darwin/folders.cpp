#include "platform/folders.h"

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

}  // namespace fenwa::platform
