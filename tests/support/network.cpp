/*
 * Gives tests ports of their own, looks at sockets through the kernel's tables, and sets up
 * private network and mount namespaces. FreePort combines a claim, which keeps other test
 * processes away, with trial binds, which find ports that other programs use. What needs
 * privileges answers a Result whose message can serve as the reason for a skip.
 */
#include "support/network.h"

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <fmt/format.h>

#include "base/unique_fd.h"

namespace fenwa::testing {
namespace {

sockaddr_in addressOf(in_addr_t host, uint16_t port) {
  return {.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(host)}};
}

// The probe closes on return, so the port is only tested here, not held.
bool canBind(int type, uint16_t port) {
  const UniqueFd probe(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
  const auto address = addressOf(INADDR_ANY, port);
  return ::bind(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// Where the claims below are kept where the limit allows, so that the many a long test program makes take
// none of the low descriptors that tests of the descriptor limits count on.
constexpr int kClaimsFrom = 4096;

// Tests that run side by side keep off each other's ports by holding an abstract socket named for the port.
bool claim(uint16_t port) {
  UniqueFd marker(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_un name{.sun_family = AF_UNIX};
  // The name starts after a zero byte, which makes it abstract: no file is left behind, and the
  // kernel frees it with the last descriptor. The whole structure is bound, trailing zeros
  // included, so each process forms the same name for a port.
  fmt::format_to(name.sun_path + 1, "fenwa-test-port-{}", port);
  if (::bind(marker.Get(), reinterpret_cast<const sockaddr*>(&name), sizeof name) != 0) return false;
  // Where the descriptor limit is too low for this, fcntl fails and the marker stays where it is.
  // The duplicate refers to the same socket, so the name stays bound throughout.
  if (UniqueFd aside(::fcntl(marker.Get(), F_DUPFD_CLOEXEC, kClaimsFrom)); aside) marker = std::move(aside);
  // Left open on purpose: the claim lasts until the process exits.
  marker.Release();
  return true;
}

}  // namespace

uint16_t FreePort() {
  // Below the range from which the kernel gives ports to outgoing connections.
  std::uniform_int_distribution<uint16_t> candidates(20000, 32000);
  std::random_device random;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const uint16_t port = candidates(random);
    // The claim comes first, so that two processes never probe the same port at once. A port that
    // is claimed but cannot be bound stays claimed, and a later attempt that draws it moves on.
    if (claim(port) && canBind(SOCK_STREAM, port) && canBind(SOCK_DGRAM, port)) return port;
  }
  throw std::runtime_error("no free port");
}

size_t OpenDescriptors() {
  // The iterator's own descriptor is counted too, which cancels out when two counts are compared.
  // For what is not a socket, getsockopt fails and leaves -1, so it counts as well.
  return std::ranges::count_if(std::filesystem::directory_iterator("/proc/self/fd"), [](const auto& entry) {
    const auto option = [fd = std::stoi(entry.path().filename())](int name) {
      int value = -1;
      socklen_t size = sizeof value;
      ::getsockopt(fd, SOL_SOCKET, name, &value, &size);
      return value;
    };
    return option(SO_DOMAIN) != AF_UNIX || option(SO_TYPE) != SOCK_DGRAM;
  });
}

std::set<uint16_t> UdpSocketsTo(uint16_t port) {
  std::set<uint16_t> locals;
  std::ifstream table("/proc/net/udp");
  std::string line;
  // The first line holds the column titles.
  std::getline(table, line);
  while (std::getline(table, line)) {
    unsigned local = 0, remote = 0;
    // Addresses and ports are in hex: "7: 0100007F:4E20 0100007F:5DC0" gives local port 20000 and
    // remote port 24000. A socket that is not connected shows remote port 0.
    if (std::sscanf(line.c_str(), "%*d: %*x:%x %*x:%x", &local, &remote) == 2 && remote == port)
      locals.insert(static_cast<uint16_t>(local));
  }
  return locals;
}

bool Listening(uint16_t port) {
  const UniqueFd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const auto address = addressOf(INADDR_LOOPBACK, port);
  return ::connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

Result<> SendAtOnce(int socket, std::string_view bytes) {
  // The system counts what it adds to each piece against the buffer too.
  const int room = static_cast<int>(std::min<size_t>(2 * bytes.size(), INT_MAX / 2));
  // Neither result is checked: the plain option is silently capped at the system's limit, and the
  // send below shows whether the room was enough.
  if (::setsockopt(socket, SOL_SOCKET, SO_SNDBUFFORCE, &room, sizeof room) != 0)
    ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  // After a short count some of the bytes are already queued, so the caller cannot simply try
  // again on this socket.
  const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (sent == std::ssize(bytes)) return {};
  return Fail(
      fmt::format("needs room for {} bytes in a send buffer: CAP_NET_ADMIN, or net.core.wmem_max of {}",
                  bytes.size(), room));
}

Result<> EnterPrivateNetwork() {
  if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) return FailErrno("needs a network namespace");
  // The new mount namespace starts as a copy whose mounts may still propagate to the machine's.
  // Making them all private has to come before any other mount.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    if (errno == EINVAL)
      return Fail("needs private mounts, which it cannot have where / is not a mount point (as in a chroot)");
    return FailErrno("needs private mounts");
  }
  const UniqueFd control(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  ifreq loopback = {};
  std::string_view("lo").copy(loopback.ifr_name, IFNAMSIZ);
  loopback.ifr_flags = IFF_UP;
  if (::ioctl(control.Get(), SIOCSIFFLAGS, &loopback) != 0) return FailErrno("needs the loopback interface");
  return {};
}

Result<> EnterPrivateNetworkAsRoot() {
  if (::geteuid() != 0) return {};
  return EnterPrivateNetwork();
}

// The mount reads system_, not the parameter, which has been moved from by then; so system_ must
// stay declared before bound_.
BoundFile::BoundFile(const std::filesystem::path& file, std::filesystem::path system)
    : system_(std::move(system)),
      bound_(::mount(file.c_str(), system_.c_str(), nullptr, MS_BIND, nullptr) == 0) {}

BoundFile::~BoundFile() {
  // Detaching works even while something still has the file open.
  if (bound_) ::umount2(system_.c_str(), MNT_DETACH);
}

Result<> RequireRoot() {
  if (::geteuid() != 0) return Fail("needs root");
  return {};
}

void SkipOrFail(const std::string& reason) {
  // FAIL returns from this function, so the skip is not reached. It returns from this function
  // only, which is why SKIP_UNLESS adds a return of its own.
  if (std::getenv("CI")) FAIL() << reason;
  GTEST_SKIP() << reason;
}

}  // namespace fenwa::testing
