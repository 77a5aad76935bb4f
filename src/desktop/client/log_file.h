#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

namespace fenwa::desktop {

// The desktop log on disk: private to the user, rotated at 512 KiB, and with each text at most once in five
// minutes. A failure of the file system loses the line and nothing else. Not for several threads at once.
class LogFile {
 public:
  explicit LogFile(QString path) : path_(std::move(path)) {}

  void write(int level, const QString& text, const QDateTime& at);

  // The last lines, joined by CR LF.
  QString tail(int count) const;

 private:
  bool isRepeat(const QString& text, const QDateTime& at);
  void append(const QString& line) const;

  QString path_;
  QHash<QString, QDateTime> lastWritten_;
};

}  // namespace fenwa::desktop
