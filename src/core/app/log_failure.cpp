#include "core/app/log_failure.h"

#include <fmt/format.h>

#include "core/corelog/log.h"
#include "protocol/error_kinds.h"

namespace fenwa::app {

void LogFailure(corelog::Log& log, std::string_view description, const Error& error) {
  if (error.Kind == protocol::kKindAccount || error.Kind == protocol::kKindAuth) return;
  std::string line = error.Message.starts_with(description)
                         ? error.Message
                         : fmt::format("{}：{}", description, error.Message);
  if (!error.Cause.empty()) line += "\n" + error.Cause;
  log.App(line);
}

}  // namespace fenwa::app
