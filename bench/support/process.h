#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

// What the kernel knows of a running program.
namespace fenwa::bench {

std::filesystem::path ProcFolder(pid_t pid);
// The number in one line of a process's or thread's status file; memory is in KiB.
double StatusField(const std::filesystem::path& task, std::string_view name);
// Of all its threads together.
double CpuSeconds(pid_t pid);
double ResidentKiB(pid_t pid);
// The UDP sockets that it holds open.
int UdpSockets(pid_t pid);

}  // namespace fenwa::bench
