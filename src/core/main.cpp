#include <vector>

#include <fmt/format.h>

#include "core/service/run.h"
#include "platform/memory.h"

int main(int argc, char** argv) {
  fenwa::platform::LimitAllocatorPools();
  const auto flags = fenwa::service::ParseFlags(std::vector<std::string_view>(argv + 1, argv + argc));
  if (!flags) {
    fmt::print(stderr, "fenwa-core: {}\n{}", flags.error().Message, fenwa::service::kUsage);
    return 2;
  }
  if (flags->Help) {
    fmt::print("{}", fenwa::service::kUsage);
    return 0;
  }
  if (const auto ran = fenwa::service::Run(*flags); !ran) {
    fmt::print(stderr, "fenwa-core: {}\n", ran.error().Message);
    return 1;
  }
  return 0;
}
