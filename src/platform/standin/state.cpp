#include "platform/standin/state.h"

#include <fcntl.h>
#include <sys/file.h>

#include "base/file.h"
#include "base/json.h"
#include "base/unique_fd.h"

namespace fenwa::platform::standin {

State StateFile::Read() const { return json::Decode<State>(ReadFile(path_).value_or("")).value_or(State()); }

Result<> StateFile::Edit(const std::function<void(State&)>& change) const {
  // The file itself is replaced on every change, so the lock is on its folder.
  const std::filesystem::path folder = std::filesystem::absolute(path_).parent_path();
  if (auto made = MakePrivateDir(folder); !made) return made;
  const UniqueFd lock(::open(folder.c_str(), O_RDONLY | O_CLOEXEC));
  if (!lock || ::flock(lock.Get(), LOCK_EX) != 0) return FailErrno(folder.native());

  State state = Read();
  change(state);

  // Not flushed: an imaginary system need not survive a power cut, and every query records itself here.
  const std::string next = path_.native() + ".tmp";
  ::unlink(next.c_str());
  const UniqueFd file(::open(next.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!file) return FailErrno(next);
  if (auto written = WriteAll(file.Get(), json::Encode(state)); !written) return written;
  if (::rename(next.c_str(), path_.c_str()) != 0) return FailErrno(path_.native());
  return {};
}

}  // namespace fenwa::platform::standin
