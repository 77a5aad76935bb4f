#pragma once

#include <optional>

#include <QString>

#include "desktop/i18n/format.h"

namespace fenwa::desktop {

// A port as the user typed it: a whole number from 1 to 65535, perhaps with blanks around it.
inline std::optional<int> parsePort(const QString& typed) {
  bool readable = false;
  const int port = Format::withoutEdgeSpaces(typed).toInt(&readable);
  return readable && port >= 1 && port <= 65535 ? std::optional(port) : std::nullopt;
}

}  // namespace fenwa::desktop
