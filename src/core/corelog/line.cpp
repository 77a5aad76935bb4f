#include "core/corelog/line.h"

#include <algorithm>

#include <fmt/chrono.h>

#include "base/text.h"

namespace fenwa::corelog {

std::string Line::String() const {
  constexpr std::string_view kNames[] = {"PANIC", "FATAL", "ERROR", "WARN", "INFO", "DEBUG", "TRACE"};
  return fmt::format("{:%Y-%m-%d %H:%M:%S} [{} {}] {}\r\n", fmt::localtime(At / 1000), Source,
                     kNames[std::clamp(Level, 0, 6)], ReplaceAll(Text, "\n", "\r\n"));
}

}  // namespace fenwa::corelog
