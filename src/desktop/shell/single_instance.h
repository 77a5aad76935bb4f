#pragma once

#include <QLocalServer>
#include <QLockFile>

namespace fenwa::desktop {

// Keeps one user to one running application. A second one would, when it quits, end the first one's
// connection.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(const QString& bundleIdentifier);

  bool isFirst() const { return isFirst_; }
  // Has the first one show its window.
  void wakeFirst() const;

 signals:
  void openedAgain();

 private:
  QString socketPath_;
  QLockFile lock_;
  QLocalServer server_;
  bool isFirst_;
};

}  // namespace fenwa::desktop
