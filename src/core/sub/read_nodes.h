#pragma once

#include "core/sub/parse.h"
#include "core/sub/yaml_tree.h"

namespace fenwa::sub {

// Adds the usable entries of a "proxies" list to the profile's nodes and counts the others.
void ReadNodes(const YamlValue& proxies, Parsed& parsed);

}  // namespace fenwa::sub
