#include "support/process.h"

#include <ctime>

#include <fmt/format.h>

#include "base/file.h"
#include "base/text.h"
#include "support/expect.h"

namespace fenwa::bench {

std::filesystem::path ProcFolder(pid_t pid) { return fmt::format("/proc/{}", pid); }

double StatusField(const std::filesystem::path& task, std::string_view name) {
  const std::string status = ReadFile(task / "status").value_or("");
  const auto rest = Cut(status, fmt::format("\n{}:", name));
  return rest ? ParseInt(Fields(rest->second).front()).value() : 0;
}

double CpuSeconds(pid_t pid) {
  clockid_t clock{};
  timespec used{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0)
    throw std::runtime_error("a measured process is gone");
  return used.tv_sec + used.tv_nsec / 1e9;
}

double ResidentKiB(pid_t pid) {
  const std::string memory = testing::Must(ReadFile(ProcFolder(pid) / "smaps_rollup"));
  return ParseInt(Fields(Cut(memory, "Rss:").value().second).at(0)).value();
}

}  // namespace fenwa::bench
