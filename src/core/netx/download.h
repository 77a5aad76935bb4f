#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "core/netx/stack.h"

namespace fenwa::netx {

// Bytes done, and the announced total or -1.
using Progress = std::function<void(int64_t done, int64_t total)>;

// Downloads from the first of the addresses that delivers a file with that SHA-256 (in hex). The destination
// is replaced only by a whole, checked file, and a failure leaves nothing behind. `progress` may be empty,
// and is called at most every 500 ms.
Result<> DownloadFile(Stack& stack, const Context& ctx, std::span<const std::string> addresses,
                      std::string_view sha256, const std::filesystem::path& destination, bool panelRoute,
                      const Progress& progress);

}  // namespace fenwa::netx
