#include "core/api/listener.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>

namespace fenwa::api {
namespace {

UniqueFd openSocket() {
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM, 0));
  ::fcntl(socket.Get(), F_SETFL, O_NONBLOCK);
  return socket;
}

// Only a refusal shows that nobody listens: a live core with a full queue fails the attempt too.
bool abandoned(const sockaddr* address, socklen_t size) {
  const UniqueFd probe = openSocket();
  return probe && ::connect(probe.Get(), address, size) != 0 &&
         (errno == ECONNREFUSED || errno == ENOTSOCK || errno == ENOENT);
}

}  // namespace

Result<Listener> Listener::Open(const std::string& path, mode_t mode) {
  const std::string action = "listen on " + path;
  sockaddr_un name{.sun_family = AF_UNIX};
  if (path.size() >= sizeof name.sun_path) return FailErrno(action, ENAMETOOLONG);
  path.copy(name.sun_path, path.size());
  const auto* address = reinterpret_cast<const sockaddr*>(&name);

  UniqueFd socket = openSocket();
  if (!socket) return FailErrno(action);
  if (::bind(socket.Get(), address, sizeof name) != 0) {
    if (errno != EADDRINUSE) return FailErrno(action);
    // Another user can put anything in a shared folder, and it tells nothing of a core.
    struct stat file{};
    if (::lstat(path.c_str(), &file) == 0 && file.st_uid != ::geteuid()) {
      return Fail(fmt::format("{}: the file there is not ours but user {}'s", action, file.st_uid));
    }
    if (!abandoned(address, sizeof name)) return Fail("another core is already listening on " + path);
    ::unlink(path.c_str());
    if (::bind(socket.Get(), address, sizeof name) != 0) return FailErrno(action);
  }
  Listener listener(path, std::move(socket));
  // In this order nobody can connect while the file still has its default mode.
  if (::chmod(path.c_str(), mode) != 0 || ::listen(listener.Socket(), SOMAXCONN) != 0)
    return FailErrno(action);
  return listener;
}

Listener::~Listener() {
  if (socket_) ::unlink(path_.c_str());
}

}  // namespace fenwa::api
