#include "support/process.h"

#include <ctime>
#include <ranges>
#include <set>
#include <string>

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

// A socket's descriptor links to "socket:[INODE]"; the process's view of the UDP table names the same inodes.
int UdpSockets(pid_t pid) {
  std::set<std::string> inodes;
  for (const std::string_view table : {"net/udp", "net/udp6"}) {
    const std::string text = ReadFile(ProcFolder(pid) / table).value_or("");
    for (const std::string_view line : Split(text, "\n") | std::views::drop(1)) {
      const std::vector<std::string_view> fields = Fields(line);
      if (fields.size() > 9) inodes.emplace(fields[9]);
    }
  }
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ProcFolder(pid) / "fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error);
    const auto inode = Cut(target, "socket:[");
    count += inode && inodes.contains(std::string(TrimSuffix(inode->second, "]")));
  }
  return count;
}

double ResidentKiB(pid_t pid) {
  const std::string memory = testing::Must(ReadFile(ProcFolder(pid) / "smaps_rollup"));
  return ParseInt(Fields(Cut(memory, "Rss:").value().second).at(0)).value();
}

}  // namespace fenwa::bench
