#pragma once

#include <functional>

#include "base/context.h"
#include "base/result.h"

namespace fenwa::app {

// How the relays have the user's nodes fetched again.
struct NodeRefresh {
  std::function<Result<>(const Context&)> Now;
  std::function<void()> InBackground;
  // In the background, unless the stored nodes came from this subscription address or an update runs.
  std::function<void(std::string_view address)> IfMoved;
};

}  // namespace fenwa::app
