#include "core/corelog/engine_message.h"

#include <re2/re2.h>

namespace fenwa::corelog {

std::optional<ConnectionFailure> ConnectionFailure::Parse(std::string_view message) {
  static const RE2 kReport(R"((?s)\bconnection to \[?(\S*?)\]?:\d+ through ([\w-]+)\[(.*?)\]: (.*))",
                           RE2::Latin1);
  ConnectionFailure failure;
  if (!RE2::PartialMatch(message, kReport, &failure.Host, &failure.Type, &failure.Tag, &failure.Cause))
    return std::nullopt;
  return failure;
}

}  // namespace fenwa::corelog
