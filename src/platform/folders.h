#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace fenwa::platform {

// Where this user's programs keep their data.
Result<std::filesystem::path> UserSupportFolder();

// Where services keep the data of the whole computer.
std::filesystem::path MachineSupportFolder();

// Where this user's programs keep their logs.
Result<std::filesystem::path> UserLogFolder();

// HOME, or else the home folder in the user's account record.
Result<std::filesystem::path> HomeFolder();

// TMPDIR, or "/tmp" when that is empty.
std::filesystem::path TemporaryFolder();

// The folder that the system keeps for this user's temporary files: on macOS the per-user one that
// confstr(_CS_DARWIN_USER_TEMP_DIR) names, whatever TMPDIR says; elsewhere XDG_RUNTIME_DIR, else TMPDIR.
// None when the system names none.
std::optional<std::filesystem::path> UserTemporaryFolder();

// Where this user's programs put their sockets: UserTemporaryFolder, which must be a folder of this user's,
// not a link, that nobody else may write to, on a way of folders and links that are this user's or root's,
// so that no one else can put a file in a socket's place or the folder elsewhere. When the system names no
// folder or names a shared one of root's such as "/tmp" itself, a folder of this user's alone in "/tmp",
// of mode 0700, made when missing: "/tmp/`shareName`", or "/tmp/`shareName`.XXXXXX" when another user has
// taken that name first. Programs that pass the same name find the same folder.
Result<std::filesystem::path> UserSocketFolder(std::string_view shareName);

}  // namespace fenwa::platform
