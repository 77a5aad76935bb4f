#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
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

// Sets environment variables for as long as it lives, an empty value unsetting one, and puts them back after.
class TemporaryVariables {
 public:
  explicit TemporaryVariables(const std::map<std::string, std::string>& values);
  TemporaryVariables(const TemporaryVariables&) = delete;
  TemporaryVariables& operator=(const TemporaryVariables&) = delete;
  ~TemporaryVariables();

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace fenwa::testing
