#pragma once

#include "platform/standin/state.h"
#include "platform/tools.h"

namespace fenwa::platform::standin {

// Answers for the macOS tools, in their words. Routes and processes are the real system's; every setting is
// recorded in the state file and applied to nothing.
class StandIn final : public Tools {
 public:
  explicit StandIn(std::filesystem::path stateFile) : file_(std::move(stateFile)) {}

  Output Run(const Context& ctx, const Command& command) override;

 private:
  StateFile file_;
};

}  // namespace fenwa::platform::standin
