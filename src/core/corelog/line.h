#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json_fields.h"

namespace fenwa::corelog {

enum class Level { Panic, Fatal, Error, Warn, Info, Debug, Trace };

inline constexpr std::string_view kSourceApp = "app";
inline constexpr std::string_view kSourceEngine = "engine";

// One line of the log, as the log viewer receives it.
struct Line {
  int Level = 0;  // a corelog::Level
  std::string Text;
  std::string Source;
  int64_t At = 0;  // Unix milliseconds

  // As in the log file: "2026-01-01 08:00:00 [app ERROR] text" and CR LF, in local time.
  std::string String() const;

  void Describe(auto& field) {
    field("level", Level);
    field("text", Text);
    field("source", Source);
    field("at", At);
  }
};

}  // namespace fenwa::corelog
