#include "platform/login_item.h"

#include "base/file.h"
#include "platform/executable.h"

namespace fenwa::platform {

bool LoginItem::Enabled() const {
  const auto path = file();
  std::error_code error;
  return path && std::filesystem::exists(*path, error);
}

Result<> LoginItem::Set(bool enabled) const {
  const auto path = file();
  if (!path) return Fail(path.error());
  std::error_code error;
  if (!enabled) {
    std::filesystem::remove(*path, error);
    return error ? Fail(error.message()) : Result<>();
  }
  const auto program = ExecutablePath();
  if (!program) return Fail(program.error());
  std::filesystem::create_directories(path->parent_path(), error);
  if (error) return Fail(error.message());
  return WriteFileAtomic(*path, entryFor(*program), 0644);
}

}  // namespace fenwa::platform
