#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/config/builder.h"

namespace fenwa::config {

// The engine's DNS servers. Names that may go through the proxy are asked through the proxy.
proxy::DnsOptions DnsSection(const Options& options);

// A subscription's name pattern as the engine writes it: a name, or "." and a suffix. Nothing for one with
// a wildcard in the middle.
std::optional<std::string> EnginePattern(std::string_view pattern);

}  // namespace fenwa::config
