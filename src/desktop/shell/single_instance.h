#pragma once

#include <QLockFile>
#include <QSocketNotifier>

#include "base/unique_fd.h"

namespace fenwa::desktop {

// Keeps one user to one running application. A second one would, when it quits, end the first one's
// connection.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(const QString& bundleIdentifier);
  ~SingleInstance() override;

  bool isFirst() const { return isFirst_; }
  // Has the first one show its window.
  void wakeFirst() const;

 signals:
  void openedAgain();

 private:
  void answerCalls();

  QByteArray socketPath_;
  QLockFile lock_;
  bool isFirst_;
  // A local socket that the first one listens on; a second one's connection is the whole message.
  UniqueFd listener_;
  std::unique_ptr<QSocketNotifier> calls_;
};

}  // namespace fenwa::desktop
