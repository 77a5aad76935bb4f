#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace fenwa {

Result<std::string> ReadFile(const std::filesystem::path& path);
// The last `limit` bytes of a file.
Result<std::string> ReadFileTail(const std::filesystem::path& path, size_t limit);

// Replaces a file durably: the bytes go to the path with ".tmp" appended, created with mode 0600, which is
// flushed, given `mode` and moved over the path. On failure the old file stays whole. Writers of one path
// must take turns.
Result<> WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0600);

// Creates the folder and any missing parent with mode 0700.
Result<> MakePrivateDir(const std::filesystem::path& path);

// Writes every byte to a blocking descriptor.
Result<> WriteAll(int fd, std::string_view bytes);

}  // namespace fenwa
