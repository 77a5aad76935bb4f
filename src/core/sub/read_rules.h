#pragma once

#include "core/sub/profile.h"
#include "core/sub/yaml_tree.h"

namespace fenwa::sub {

// Reads a "rules" list. A target that names one of `groups` means what its first member means.
Rules ReadRules(const YamlValue& lines, const YamlValue& groups);

}  // namespace fenwa::sub
