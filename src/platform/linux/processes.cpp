/*
 * Lists processes by the numeric names below /proc, and reads links and folders that may vanish
 * meanwhile. Failures give an empty or shortened result rather than an error. FolderEntries
 * gathers its list through AnyEntry, so both share one way of walking a folder.
 */
#include "platform/linux/processes.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>

#include "base/text.h"

namespace fenwa::platform {

std::vector<std::filesystem::path> ProcessFolders() {
  auto folders = FolderEntries("/proc");
  std::erase_if(folders,
                [](const std::filesystem::path& folder) { return !ParseInt(folder.filename().native()); });
  // Newest first relies on /proc listing the numbers in rising order; ProcessIds sorts its own
  // instead.
  std::ranges::reverse(folders);
  return folders;
}

std::vector<pid_t> ProcessIds() {
  std::vector<pid_t> ids;
  DIR* processes = ::opendir("/proc");
  if (!processes) return ids;
  while (const dirent* entry = ::readdir(processes)) {
    if (const auto id = ParseInt<pid_t>(entry->d_name)) ids.push_back(*id);
  }
  ::closedir(processes);
  std::ranges::sort(ids, std::greater());
  return ids;
}

// One call, where the library's own asks for the link's size first: a search of the processes reads
// thousands.
std::string LinkTarget(const std::filesystem::path& link) {
  std::array<char, PATH_MAX> target;
  const ssize_t size = ::readlink(link.c_str(), target.data(), target.size());
  if (size < 0) return {};
  // readlink gives no sign of cutting a target off, so only a result that leaves room in the array
  // is known to be whole.
  if (static_cast<size_t>(size) < target.size()) return std::string(target.data(), size);
  std::error_code error;  // Perhaps cut short.
  return std::filesystem::read_symlink(link, error);
}

std::vector<std::filesystem::path> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> entries;
  AnyEntry(folder, [&](const std::filesystem::path& entry) {
    entries.push_back(entry);
    // False keeps AnyEntry going to the last entry.
    return false;
  });
  return entries;
}

bool AnyEntry(const std::filesystem::path& folder,
              const std::function<bool(const std::filesystem::path&)>& test) {
  std::error_code error;
  // The error is checked before each entry, so a folder that vanishes midway ends the walk with
  // false instead of an exception.
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (test(entry->path())) return true;
  }
  return false;
}

}  // namespace fenwa::platform
