#pragma once

#include <filesystem>
#include <string_view>

#include "base/unique_fd.h"

namespace fenwa::corelog {

// A file that grows to 1 MiB and then moves to its name with ".1" appended. A line that cannot be written is
// dropped: logging never fails its caller. Not safe for concurrent use.
class LogFile {
 public:
  // An empty path discards everything.
  explicit LogFile(std::filesystem::path path) : path_(std::move(path)) {}

  void Append(std::string_view text);
  // Removes the file and its predecessor.
  void Clear();

 private:
  bool open();
  std::filesystem::path predecessor() const { return path_.string() + ".1"; }

  std::filesystem::path path_;
  UniqueFd file_;
};

}  // namespace fenwa::corelog
