#pragma once

#include <string>
#include <string_view>

namespace fenwa::sub {

// The two-letter code of the region whose code, name or alias is `text` (trimmed, in any case);
// empty when there is none.
std::string RegionCode(std::string_view text);

// The Chinese name shown to users for exactly this code; the code itself when it is unknown.
std::string RegionName(std::string_view code);

// The region that a node's name announces by a flag, a place name or a code; empty when none.
std::string RegionOfNode(std::string_view name);

}  // namespace fenwa::sub
