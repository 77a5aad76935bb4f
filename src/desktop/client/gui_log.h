#pragma once

#include <QString>

// The desktop application's own log. Any thread may write, and never waits for the disk.
namespace fenwa::desktop::GuiLog {

enum Level { error = 2, warning = 3, info = 4 };

// Names the file. Lines written before that are lost.
void open(const QString& path);

void write(Level level, const QString& text);

// The last lines, including every one written before the call.
QString tail(int count);

// A request as the log names it: without its query, which may hold an order number.
QString what(const QString& method, const QString& path);

// A socket's error number in words that support staff can act on.
QString errnoText(int code);

}  // namespace fenwa::desktop::GuiLog
