/*
 * Reads and writes whole files through descriptors. An atomic write fills a temporary file beside
 * the target, flushes it and renames it over the target, so a reader finds the old content or the
 * new, never a part. Interrupted reads and writes are tried again.
 */
#include "base/file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#include "base/unique_fd.h"

namespace fenwa {
namespace {

std::unexpected<Error> failOn(std::string_view action, const std::filesystem::path& path) {
  // Saved first, because building the message may change errno.
  const int number = errno;
  return FailErrno(std::string(action) + " " + path.string(), number);
}

Result<> writeNewFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  // Whatever was left under this name, a link included, must not be written through.
  ::unlink(path.c_str());
  // O_EXCL makes the open fail if the name has come back since the unlink. The file stays private
  // to its owner until the content is complete; fchmod then sets the mode regardless of the umask.
  const UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!file) return failOn("open", path);
  if (auto written = WriteAll(file.Get(), bytes); !written) return Fail(path.string(), written.error());
  if (::fchmod(file.Get(), mode) != 0 || ::fsync(file.Get()) != 0) return failOn("flush", path);
  return {};
}

}  // namespace

Result<std::string> ReadFile(const std::filesystem::path& path) {
  return ReadFileTail(path, std::string::npos);
}

Result<std::string> ReadFileTail(const std::filesystem::path& path, size_t limit) {
  // Without O_NONBLOCK, opening a pipe that has no writer would hang before the type check.
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info = {};
  if (!file || ::fstat(file.Get(), &info) != 0) return failOn("open", path);
  if (!S_ISREG(info.st_mode)) return Fail("open " + path.string() + ": not a regular file");
  // With 100 bytes and a limit of 30, reading starts at byte 70. The loop keeps to the limit even
  // if the file grows meanwhile.
  if (static_cast<size_t>(info.st_size) > limit) ::lseek(file.Get(), -static_cast<off_t>(limit), SEEK_END);

  std::string bytes;
  char piece[16 * 1024];
  while (bytes.size() < limit) {
    const ssize_t count = ::read(file.Get(), piece, std::min(sizeof piece, limit - bytes.size()));
    if (count == 0) break;
    if (count < 0 && errno != EINTR) return failOn("read", path);
    if (count > 0) bytes.append(piece, static_cast<size_t>(count));
  }
  return bytes;
}

Result<> WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  const std::filesystem::path temporary = path.string() + ".tmp";
  Result<> result = writeNewFile(temporary, bytes, mode);
  if (result && std::rename(temporary.c_str(), path.c_str()) != 0) result = failOn("rename", path);
  if (!result) {
    ::unlink(temporary.c_str());
    return result;
  }
  // The new name survives a power cut only once its folder is flushed too.
  const UniqueFd folder(::open(path.parent_path().c_str(), O_RDONLY | O_CLOEXEC));
  // The rename has already taken effect, so a failed flush is not reported.
  if (folder) ::fsync(folder.Get());
  return {};
}

Result<> MakePrivateDir(const std::filesystem::path& path) {
  std::filesystem::path made;
  for (const auto& name : path) {
    made /= name;
    std::error_code ignored;
    if (::mkdir(made.c_str(), 0700) == 0) continue;
    // An existing folder also fails mkdir and is accepted with its mode unchanged. The error is
    // built before is_directory can disturb errno.
    const auto failure = failOn("mkdir", made);
    if (!std::filesystem::is_directory(made, ignored)) return failure;
  }
  return {};
}

Result<> WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0 && errno != EINTR) return FailErrno("write");
    // A write may take just part of the bytes; the rest goes round again.
    if (count > 0) bytes.remove_prefix(static_cast<size_t>(count));
  }
  return {};
}

}  // namespace fenwa
