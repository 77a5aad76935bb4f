#include "platform/linux/processes.h"

#include <algorithm>

#include "base/text.h"

namespace fenwa::platform {

std::vector<std::filesystem::path> ProcessFolders() {
  auto folders = FolderEntries("/proc");
  std::erase_if(folders,
                [](const std::filesystem::path& folder) { return !ParseInt(folder.filename().native()); });
  std::ranges::reverse(folders);
  return folders;
}

std::string LinkTarget(const std::filesystem::path& link) {
  std::error_code error;
  return std::filesystem::read_symlink(link, error);
}

std::vector<std::filesystem::path> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> entries;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    entries.push_back(entry->path());
  }
  return entries;
}

}  // namespace fenwa::platform
