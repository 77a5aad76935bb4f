#include "core/corelog/log_file.h"

#include <fcntl.h>

#include <cstdio>

#include "base/file.h"

namespace fenwa::corelog {

void LogFile::Append(std::string_view text) {
  constexpr off_t kRotateAt = 1 << 20;
  if (!open()) return;
  if (::lseek(file_.Get(), 0, SEEK_END) + std::ssize(text) > kRotateAt) {
    file_.Reset();
    std::rename(path_.c_str(), predecessor().c_str());
    if (!open()) return;
  }
  if (!WriteAll(file_.Get(), text)) file_.Reset();
}

void LogFile::Clear() {
  if (path_.empty()) return;
  file_.Reset();
  ::unlink(path_.c_str());
  ::unlink(predecessor().c_str());
}

bool LogFile::open() {
  if (!file_ && !path_.empty() && MakePrivateDir(path_.parent_path())) {
    file_.Reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  }
  return static_cast<bool>(file_);
}

}  // namespace fenwa::corelog
