#include "platform/folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>

#include "base/unique_fd.h"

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

namespace {

constexpr const char* kShared = "/tmp";

// Whether `path` is a folder of this user's that nobody else may enter, taken as it is and never through a
// link. One of ours that is open to others is closed to them; another user's file, link or folder, or none,
// is not one.
Result<bool> isPrivateFolder(const std::filesystem::path& path) {
  const UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!folder) {
    if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) return false;
    return FailErrno("folder " + path.string());
  }
  struct stat status{};
  if (::fstat(folder.Get(), &status) != 0) return FailErrno("folder " + path.string());
  if (status.st_uid != ::geteuid()) return false;
  if ((status.st_mode & 07777) != 0700 && ::fchmod(folder.Get(), 0700) != 0)
    return FailErrno("folder " + path.string());
  return true;
}

// The first of this user's private folders in `shared` whose names are `prefix` and six characters, as
// mkdtemp makes them; none when there is none.
Result<std::optional<std::filesystem::path>> firstPrivateFolder(const std::filesystem::path& shared,
                                                                const std::string& prefix) {
  std::error_code error;
  std::vector<std::filesystem::path> candidates;
  for (const auto& entry : std::filesystem::directory_iterator(shared, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) candidates.push_back(entry.path());
  }
  if (error) return Fail("folder " + shared.string() + ": " + error.message());
  std::ranges::sort(candidates);
  for (const auto& candidate : candidates) {
    const auto usable = isPrivateFolder(candidate);
    if (!usable) return Fail(usable.error());
    if (*usable) return candidate;
  }
  return std::nullopt;
}

// A folder of this user's alone in the shared one, where others can put anything under any name first.
// `name` is taken when it is ours or free; when another user has it, the first of ours among `name.XXXXXX`,
// else a new one. Only this user's programs can make a folder of theirs, so the one that asks first makes
// it and the others find it, whichever program that is.
Result<std::filesystem::path> privateFolderIn(const std::filesystem::path& shared, std::string_view name) {
  const std::filesystem::path named = shared / name;
  if (::mkdir(named.c_str(), 0700) != 0 && errno != EEXIST) return FailErrno("folder " + named.string());
  const auto usable = isPrivateFolder(named);
  if (!usable) return Fail(usable.error());
  if (*usable) return named;
  const std::string prefix = std::string(name) + ".";
  for (bool made = false;; made = true) {
    auto found = firstPrivateFolder(shared, prefix);
    if (!found) return Fail(found.error());
    // Looked for once more after making one, so that two programs that made one at once take the same.
    if (*found) return **found;
    if (made) return Fail("folder " + named.string() + ": the new one is gone");
    std::string pattern = (shared / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return FailErrno("folder " + pattern);
  }
}

}  // namespace

Result<std::filesystem::path> UserSocketFolder(std::string_view shareName) {
  const auto folder = UserTemporaryFolder();
  if (!folder) return privateFolderIn(kShared, shareName);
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
  if (status.st_uid == 0 && (status.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH))
    return privateFolderIn(kShared, shareName);
  if (status.st_uid != ::geteuid())
    return Fail(fmt::format("{} is not ours but user {}'s", what, status.st_uid));
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) return Fail(what + " is open to others' writes");
  return *folder;
}

}  // namespace fenwa::platform
