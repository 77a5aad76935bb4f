#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace fenwa::fuzz {

// A private folder of its own, removed with it.
struct TempFolder {
  TempFolder() {
    std::string name = std::filesystem::temp_directory_path() / "fenwa-fuzz-XXXXXX";
    Path = ::mkdtemp(name.data());
  }
  ~TempFolder() { std::filesystem::remove_all(Path); }

  std::filesystem::path Path;
};

}  // namespace fenwa::fuzz
