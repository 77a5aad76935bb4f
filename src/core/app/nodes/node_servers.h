#pragma once

#include <string>
#include <vector>

#include "core/corelog/log.h"
#include "core/sub/profile.h"

namespace fenwa::app {

// The nodes' host names and addresses, in node order.
std::vector<std::string> NodeServers(const std::vector<sub::Node>& nodes);

// Tells the log what to hide. Comes before anything is sent to the nodes.
void MaskNodeServers(corelog::Log& log, const std::vector<sub::Node>& nodes);

}  // namespace fenwa::app
