#include "platform/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace fenwa::platform {

Result<std::filesystem::path> HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  passwd record{};
  passwd* found = nullptr;
  std::array<char, 4096> texts;
  ::getpwuid_r(::getuid(), &record, texts.data(), texts.size(), &found);
  if (!found) return Fail("this user has no home folder");
  return record.pw_dir;
}

std::filesystem::path TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

}  // namespace fenwa::platform
