#pragma once

#include "core/service/flags.h"

namespace fenwa::service {

// Runs the mode that the flags choose, to its end. Call it before any thread is started.
Result<> Run(const Flags& flags);

}  // namespace fenwa::service
