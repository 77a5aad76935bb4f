#pragma once

#include <functional>
#include <ostream>

#include <QString>

// Lets a failed comparison print Qt's texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QByteArray& bytes, std::ostream* out) { *out << '"' << bytes.toStdString() << '"'; }

namespace fenwa::testing {

// Runs the event loop until it has nothing left to do. The fake core lives on this thread, so by then every
// request that it does not hold has been answered and every binding applied.
void Settle();

// Runs the event loop until the condition holds, for what happens on another thread or in another process.
// False when it still does not after a minute.
[[nodiscard]] bool SettleUntil(const std::function<bool()>& condition);

}  // namespace fenwa::testing
