#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fenwa::platform {

// The folder below /proc of every process, the newest first.
std::vector<std::filesystem::path> ProcessFolders();
// The number of every process, the newest first.
std::vector<pid_t> ProcessIds();

// What a symbolic link points at; empty when it is gone or not ours to read.
std::string LinkTarget(const std::filesystem::path& link);

// The entries of a folder that may vanish at any moment.
std::vector<std::filesystem::path> FolderEntries(const std::filesystem::path& folder);
// Whether one of them passes `test`, which sees them one at a time, so that a folder of many thousands, as a
// busy server's descriptors are, costs no list of them.
bool AnyEntry(const std::filesystem::path& folder,
              const std::function<bool(const std::filesystem::path&)>& test);

}  // namespace fenwa::platform
