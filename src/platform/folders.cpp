#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include <fmt/format.h>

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

Result<std::filesystem::path> UserSocketFolder() {
  const auto folder = UserTemporaryFolder();
  if (!folder) return "/tmp";
  const std::string what = "temporary folder " + folder->string();
  struct stat status{};
  if (::stat(folder->c_str(), &status) != 0) return FailErrno(what);
  if (!S_ISDIR(status.st_mode)) return Fail(what + " is not a folder");
  if (status.st_uid != ::geteuid())
    return Fail(fmt::format("{} is not ours but user {}'s", what, status.st_uid));
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return Fail(what + " is open to others' writes");
  return *folder;
}

}  // namespace fenwa::platform
