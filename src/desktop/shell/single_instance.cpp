#include "desktop/shell/single_instance.h"

#include <QLocalSocket>
#include <QStandardPaths>

namespace fenwa::desktop {

SingleInstance::SingleInstance(const QString& bundleIdentifier)
    : socketPath_(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + '/' + bundleIdentifier +
                  ".gui"),
      lock_(socketPath_ + ".lock") {
  lock_.setStaleLockTime(0);  // Only the end of its holder frees it.
  // A folder that cannot be written must not keep the application from starting.
  isFirst_ = lock_.tryLock() || lock_.error() != QLockFile::LockFailedError;
  if (!isFirst_) return;

  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* caller = server_.nextPendingConnection()) caller->deleteLater();
    emit openedAgain();
  });
  QLocalServer::removeServer(socketPath_);  // Left by a crash.
  server_.listen(socketPath_);
}

void SingleInstance::wakeFirst() const {
  QLocalSocket socket;
  socket.connectToServer(socketPath_);
  socket.waitForConnected(1000);
}

}  // namespace fenwa::desktop
