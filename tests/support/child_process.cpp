#include "support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <filesystem>

#include "base/file.h"
#include "base/text.h"
#include "support/expect.h"

namespace fenwa::testing {
namespace {

std::vector<std::string> environmentWith(const std::map<std::string, std::string>& added) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    if (!added.contains(std::string(Split(*entry, "=").front()))) entries.emplace_back(*entry);
  }
  for (const auto& [name, value] : added) entries.push_back(name + "=" + value);
  return entries;
}

std::vector<char*> pointersTo(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (const auto& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& command, const ChildOptions& options)
    : output_(::memfd_create("output", MFD_CLOEXEC)) {
  ::fcntl(output_.Get(), F_SETFL, O_APPEND);
  const auto environment = environmentWith(options.Environment);
  const auto envp = pointersTo(environment);
  const auto argv = pointersTo(command);
  pid_ = ::fork();
  if (pid_ < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid_ > 0) return;

  ::setpgid(0, 0);
  ::dup2(::open("/dev/null", O_RDONLY | O_CLOEXEC), STDIN_FILENO);
  ::dup2(output_.Get(), STDOUT_FILENO);
  ::dup2(output_.Get(), STDERR_FILENO);
  if (const auto user = options.User; user && (::setgroups(0, nullptr) || ::setgid(*user) || ::setuid(*user)))
    ::_exit(126);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::execvpe(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

ChildProcess::~ChildProcess() {
  if (exit_) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

void ChildProcess::Signal(int signal) const {
  if (!exit_) ::kill(pid_, signal);
}

std::optional<int> ChildProcess::Wait(Duration limit) {
  int status = 0;
  if (!exit_ && Eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit)) {
    exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return exit_;
}

std::string ChildProcess::Output() const {
  return Must(ReadFile("/proc/self/fd/" + std::to_string(output_.Get())));
}

std::string RunToEnd(const std::vector<std::string>& command, const ChildOptions& options) {
  ChildProcess child(command, options);
  if (child.Wait() != 0) throw std::runtime_error(Join(command, " ") + " failed: " + child.Output());
  return child.Output();
}

size_t OpenDescriptorsOf(pid_t process) {
  const std::filesystem::directory_iterator open("/proc/" + std::to_string(process) + "/fd");
  return std::distance(begin(open), end(open));
}

void LimitDescriptors(pid_t process, rlim_t limit) {
  const rlimit both{limit, limit};
  if (::prlimit(process, RLIMIT_NOFILE, &both, nullptr) != 0)
    throw std::system_error(errno, std::generic_category(), "prlimit");
}

}  // namespace fenwa::testing
