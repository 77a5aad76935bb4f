#pragma once

#include <filesystem>
#include <string_view>

namespace fenwa::testing {

std::filesystem::path SourceDir();
// One of our programs in this build, such as "fenwa-core".
std::filesystem::path BuiltProgram(std::string_view name);
// One of the independent servers that scripts/setup unpacked, such as "ss-server".
std::filesystem::path PeerProgram(std::string_view name);

// A new folder, removed with all it holds. Its path is short enough for a Unix socket.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
  // Writes a file, with any folder it needs, and answers its path.
  std::filesystem::path Write(const std::filesystem::path& name, std::string_view content) const;

 private:
  std::filesystem::path path_;
};

}  // namespace fenwa::testing
