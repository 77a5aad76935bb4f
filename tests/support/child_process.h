#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <csignal>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/time.h"
#include "base/unique_fd.h"

namespace fenwa::testing {

struct ChildOptions {
  std::map<std::string, std::string> Environment;  // added to the test's own
  std::optional<uid_t> User;                       // needs root
};

// A program started by a test, in a process group of its own. The group is killed when this object is
// destroyed, and the program also when the thread that started it dies.
class ChildProcess {
 public:
  // `command` is a program, by path or on PATH, and its arguments.
  explicit ChildProcess(const std::vector<std::string>& command, const ChildOptions& options = {});
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t Pid() const { return pid_; }
  void Signal(int signal) const;
  // The exit code, or 128 plus the signal that ended it; none when it still runs after `limit`.
  std::optional<int> Wait(Duration limit = 60s);
  bool Running() { return !Wait(0s); }
  // All it has written so far to standard output and standard error.
  std::string Output() const;

 private:
  UniqueFd output_;
  pid_t pid_ = -1;
  std::optional<int> exit_;
};

// Runs a program to its end and answers its output; throws unless it exits with 0.
std::string RunToEnd(const std::vector<std::string>& command, const ChildOptions& options = {});

// How many descriptors another process has open.
size_t OpenDescriptorsOf(pid_t process);
// Sets both of its limits on open descriptors; throws when that is not allowed.
void LimitDescriptors(pid_t process, rlim_t limit);

}  // namespace fenwa::testing
