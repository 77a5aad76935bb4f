#include "desktop/shell/single_instance.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <optional>

#include <QFile>
#include <QStandardPaths>

namespace fenwa::desktop {
namespace {

std::optional<sockaddr_un> addressOf(const QByteArray& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= std::ssize(address.sun_path)) return std::nullopt;
  std::ranges::copy(path, address.sun_path);
  return address;
}

UniqueFd localSocket() {
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM, 0));
  if (socket && ::fcntl(socket.Get(), F_SETFD, FD_CLOEXEC) != 0) socket.Reset();
  return socket;
}

// Without it a second launch cannot wake this one, which still runs.
UniqueFd listenAt(const QByteArray& path) {
  const auto address = addressOf(path);
  UniqueFd listener = localSocket();
  if (!address || !listener || ::fcntl(listener.Get(), F_SETFL, O_NONBLOCK) != 0) return {};
  ::unlink(path.constData());  // Left by a crash.
  if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::listen(listener.Get(), 8) != 0) {
    return {};
  }
  return listener;
}

}  // namespace

SingleInstance::SingleInstance(const QString& bundleIdentifier)
    : socketPath_(QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + '/' +
                                    bundleIdentifier + ".gui")),
      lock_(QFile::decodeName(socketPath_) + ".lock") {
  lock_.setStaleLockTime(0);  // Only the end of its holder frees it.
  // A folder that cannot be written must not keep the application from starting.
  isFirst_ = lock_.tryLock() || lock_.error() != QLockFile::LockFailedError;
  if (!isFirst_) return;

  listener_ = listenAt(socketPath_);
  if (!listener_) return;
  calls_ = std::make_unique<QSocketNotifier>(listener_.Get(), QSocketNotifier::Read);
  connect(calls_.get(), &QSocketNotifier::activated, this, &SingleInstance::answerCalls);
}

SingleInstance::~SingleInstance() {
  if (listener_) ::unlink(socketPath_.constData());
}

void SingleInstance::answerCalls() {
  bool called = false;
  while (UniqueFd caller{::accept(listener_.Get(), nullptr, nullptr)}) called = true;
  if (called) emit openedAgain();
}

void SingleInstance::wakeFirst() const {
  const auto address = addressOf(socketPath_);
  const UniqueFd socket = localSocket();
  if (!address || !socket) return;
  // A first one that has stopped answering keeps this one no longer than a second.
  const timeval patience{.tv_sec = 1, .tv_usec = 0};
  ::setsockopt(socket.Get(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
  ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
}

}  // namespace fenwa::desktop
