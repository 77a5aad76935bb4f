#pragma once

#include <utility>

#include "proxy/stream.h"

namespace fenwa::proxy {

// The two ends of a stream in memory. A write returns once the other end has read it. An end that is
// destroyed without `CloseWrite` looks to the other like a reset.
std::pair<StreamPtr, StreamPtr> NewPipe();

}  // namespace fenwa::proxy
