#pragma once

#include <string_view>

#include "base/result.h"

namespace fenwa::corelog {
class Log;
}

namespace fenwa::app {

// Writes the ERROR line of a failed operation, unless the failure only says that the user must sign in or
// buy.
void LogFailure(corelog::Log& log, std::string_view description, const Error& error);

}  // namespace fenwa::app
