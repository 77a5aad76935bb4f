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
  constexpr const char* kShared = "/tmp";
  const auto folder = UserTemporaryFolder();
  if (!folder) return kShared;
  const std::string what = "temporary folder " + folder->string();
  // A final "/" would have the system follow a link.
  std::string itself = folder->string();
  while (itself.size() > 1 && itself.ends_with('/')) itself.pop_back();
  struct stat status{};
  if (::lstat(itself.c_str(), &status) != 0) return FailErrno(what);
  if (S_ISLNK(status.st_mode)) return Fail(what + " is a symbolic link");
  if (!S_ISDIR(status.st_mode)) return Fail(what + " is not a folder");
  // Whoever owns a folder on the way, or a link there, could put another folder in this one's place.
  std::error_code error;
  const std::filesystem::path whole = std::filesystem::absolute(itself, error);
  if (error) return Fail(what + ": " + error.message());
  std::filesystem::path way;
  for (const auto& part : whole.parent_path()) {
    way /= part;
    struct stat step{};
    if (::lstat(way.c_str(), &step) != 0) return FailErrno(what);
    if (step.st_uid != ::geteuid() && step.st_uid != 0)
      return Fail(fmt::format("{} lies in {}, which is user {}'s", what, way.string(), step.st_uid));
  }
  // The system's shared folder is taken as when none is reported.
  if (status.st_uid == 0 && (status.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH)) return kShared;
  if (status.st_uid != ::geteuid())
    return Fail(fmt::format("{} is not ours but user {}'s", what, status.st_uid));
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return Fail(what + " is open to others' writes");
  return *folder;
}

}  // namespace fenwa::platform
