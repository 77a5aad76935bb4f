#include "platform/tools.h"

namespace fenwa::platform {
namespace {

class RealTools final : public Tools {
 public:
  Output Run(const Context& ctx, const Command& command) override { return RunProgram(ctx, command); }
};

}  // namespace

std::unique_ptr<Tools> SystemTools(const std::filesystem::path&) { return std::make_unique<RealTools>(); }

}  // namespace fenwa::platform
