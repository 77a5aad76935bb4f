#include "core/service/crash_file.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "base/file.h"

namespace fenwa::service {
namespace {

constexpr std::pair<int, std::string_view> kFatalSignals[] = {{SIGABRT, "SIGABRT\n"}, {SIGBUS, "SIGBUS\n"},
                                                              {SIGFPE, "SIGFPE\n"},   {SIGILL, "SIGILL\n"},
                                                              {SIGSEGV, "SIGSEGV\n"}, {SIGTRAP, "SIGTRAP\n"}};

int crashFile = -1;  // open for the life of the process

void record(int signal) {
  for (const auto& [number, name] : kFatalSignals) {
    if (number == signal) std::ignore = ::write(crashFile, name.data(), name.size());
  }
  void* frames[64];
  ::backtrace_symbols_fd(frames, ::backtrace(frames, std::size(frames)), crashFile);
  ::raise(signal);  // The default action is back in place, and ends the process.
}

}  // namespace

void ArmCrashFile(const std::filesystem::path& folder, corelog::Log& log) {
  const std::filesystem::path path = folder / "core-crash.log";
  if (const std::string earlier = ReadFile(path).value_or(""); !earlier.empty()) {
    ::rename(path.c_str(), (folder / "core-crash.txt").c_str());
    log.App("核心上次意外退出：" + earlier.substr(0, earlier.find('\n')));
  }
  if (!MakePrivateDir(folder)) return;
  crashFile = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

  void* frame = nullptr;
  ::backtrace(&frame, 1);  // The first call loads the unwinder, which a signal handler must not do.
  for (const auto& [number, name] : kFatalSignals) {
    struct sigaction action{};
    ::sigaction(number, nullptr, &action);
    if (action.sa_handler != SIG_DFL) continue;  // A sanitizer's report is the better one.
    action.sa_handler = record;
    action.sa_flags = SA_RESETHAND;
    ::sigaction(number, &action, nullptr);
  }
}

}  // namespace fenwa::service
