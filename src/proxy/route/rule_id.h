#pragma once

#include <cstdint>
#include <limits>

namespace fenwa::proxy {

// A rule's position in its list. The first rule that matches decides, so indexes answer the smallest.
using RuleId = uint32_t;
inline constexpr RuleId kNoRule = std::numeric_limits<RuleId>::max();

}  // namespace fenwa::proxy
