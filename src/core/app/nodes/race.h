#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "core/app/nodes/node_control.h"

namespace fenwa::app {

struct RaceWinner {
  std::string Tag;
  int Millis = 0;
};

// Tests all nodes at once. After the first answer the others get a tenth of its time, at least 50 ms. Of
// those that answered by then, `current` wins, so that near ties move no traffic; else the fastest.
std::optional<RaceWinner> RaceNodes(const Context& ctx, Clock& clock, const std::vector<sub::Node>& nodes,
                                    const std::string& current, const UrlTest& test);

}  // namespace fenwa::app
