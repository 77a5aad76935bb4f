#include "core/app/nodes/node_control.h"

#include "core/config/builder.h"

namespace fenwa::app {

std::vector<sub::Node> RealNodes(const sub::Profile& profile) {
  std::vector<sub::Node> nodes = profile.Nodes;
  std::erase_if(nodes, [](const sub::Node& node) { return config::IsPlaceholder(node.Outbound); });
  return nodes;
}

}  // namespace fenwa::app
