#include "core/service/trash.h"

#include <algorithm>

namespace fenwa::service {

bool InTrash(const std::filesystem::path& path) {
  return std::ranges::any_of(path,
                             [](const auto& folder) { return folder == ".Trash" || folder == ".Trashes"; });
}

}  // namespace fenwa::service
