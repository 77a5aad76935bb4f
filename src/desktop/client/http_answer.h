#pragma once

#include <optional>

#include <QByteArray>

namespace fenwa::desktop {

struct HttpAnswer {
  int status = 0;  // 0 when the status line carries none.
  QByteArray body;

  // Reads all that a connection delivered before it closed. Nothing when the answer is cut off or garbled.
  static std::optional<HttpAnswer> parse(const QByteArray& bytes);
};

}  // namespace fenwa::desktop
