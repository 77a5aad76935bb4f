#pragma once

#include <memory>

#include "base/result.h"
#include "proxy/options.h"

namespace fenwa::proxy {

struct Runtime;

// A way in. It serves from the moment it is made; destroying it ends all that it accepted.
class Inbound {
 public:
  virtual ~Inbound() = default;
};

Result<std::unique_ptr<Inbound>> NewMixedInbound(const InboundOptions& options, Runtime& runtime);
Result<std::unique_ptr<Inbound>> NewTunInbound(const InboundOptions& options, Runtime& runtime);

}  // namespace fenwa::proxy
