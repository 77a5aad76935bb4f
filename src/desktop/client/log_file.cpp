/*
 * Writes log entries to a file, dropping recent repeats and moving a full file aside. write() asks
 * isRepeat() first, which also records the time, and then append() opens the file anew for the
 * entry.
 */
#include "desktop/client/log_file.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "desktop/client/gui_log.h"

namespace fenwa::desktop {
namespace {

constexpr qint64 kRotateAbove = 512 * 1024;
constexpr qint64 kHoldBackMillis = 300'000;
constexpr qsizetype kPruneAbove = 200;
constexpr auto kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

}  // namespace

void LogFile::write(int level, const QString& text, const QDateTime& at) {
  if (isRepeat(text, at)) return;
  const QString levelName = level < GuiLog::warning ? "错误" : level == GuiLog::warning ? "警告" : "信息";
  // Line breaks inside a text become indented lines of their own, and tail() counts each of them.
  append(QString("%1 [界面·%2] %3\r\n")
             .arg(at.toString("yyyy-MM-dd HH:mm:ss"), levelName, QString(text).replace('\n', "\r\n    ")));
}

QString LogFile::tail(int count) const {
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
  return lines.last(std::min<qsizetype>(count, lines.size())).join("\r\n");
}

bool LogFile::isRepeat(const QString& text, const QDateTime& at) {
  const auto isRecent = [&](const QDateTime& written) {
    return written.isValid() && written.msecsTo(at) < kHoldBackMillis;
  };
  // A repeat does not renew the stored time, so a text that recurs every minute is still written
  // once every five minutes.
  if (isRecent(lastWritten_.value(text))) return true;
  lastWritten_.insert(text, at);
  // Pruning drops only expired entries; more than 200 recent texts all stay.
  if (lastWritten_.size() > kPruneAbove) {
    lastWritten_.removeIf([&](QHash<QString, QDateTime>::iterator entry) { return !isRecent(*entry); });
  }
  return false;
}

void LogFile::append(const QString& line) const {
  const QFileInfo info(path_);
  if (!info.dir().exists() && QDir().mkpath(info.path())) {
    QFile::setPermissions(info.path(), kOwnerOnly | QFile::ExeOwner);
  }
  if (info.size() > kRotateAbove) {
    // QFile::rename does not overwrite, so the older copy has to go first.
    QFile::remove(path_ + ".1");
    QFile::rename(path_, path_ + ".1");
  }
  QFile file(path_);
  if (file.open(QIODevice::Append, kOwnerOnly)) file.write(line.toUtf8());
}

}  // namespace fenwa::desktop
