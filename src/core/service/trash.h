#pragma once

#include <filesystem>

namespace fenwa::service {

// Whether the path lies in the Trash of a user or of a volume.
bool InTrash(const std::filesystem::path& path);

}  // namespace fenwa::service
