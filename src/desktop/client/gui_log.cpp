/*
 * Keeps the desktop log through a queue with a single worker thread. open(), write() and tail()
 * each post a job that touches the file there, so jobs run in call order and the LogFile needs no
 * lock. Only tail() waits for its job, and therefore must not be called from the worker itself.
 */
#include "desktop/client/gui_log.h"

#include <cerrno>
#include <future>
#include <optional>

#include <QThreadPool>

#include "desktop/client/log_file.h"

namespace fenwa::desktop::GuiLog {
namespace {

// One thread does all the work on the file, in the order it was asked for.
struct Queue {
  Queue() { thread.setMaxThreadCount(1); }

  std::optional<LogFile> file;
  QThreadPool thread;
};

Queue& queue() {
  static Queue instance;
  return instance;
}

}  // namespace

void open(const QString& path) {
  queue().thread.start([path] { queue().file.emplace(path); });
}

void write(Level level, const QString& text) {
  // The time is taken here, in the calling thread, so a busy queue does not shift it.
  queue().thread.start([level, text, at = QDateTime::currentDateTime()] {
    if (queue().file) queue().file->write(level, text, at);
  });
}

QString tail(int count) {
  // Shared because a promise cannot be copied, while the pool's std::function needs a callable
  // that can.
  const auto lines = std::make_shared<std::promise<QString>>();
  auto read = lines->get_future();
  queue().thread.start(
      [lines, count] { lines->set_value(queue().file ? queue().file->tail(count) : QString()); });
  return read.get();
}

QString what(const QString& method, const QString& path) { return method + ' ' + path.section('?', 0, 0); }

QString errnoText(int code) {
  switch (code) {
    case EPERM:
    case EACCES:
      return "没有权限连接";
    case ENOENT:
      return "socket 不存在（服务没在运行）";
    case EAGAIN:
      return "超时";
    case ECONNREFUSED:
      return "连接被拒绝（服务没在监听）";
    default:
      return QString("%1（错误号 %2）").arg(qt_error_string(code), QString::number(code));
  }
}

}  // namespace fenwa::desktop::GuiLog
