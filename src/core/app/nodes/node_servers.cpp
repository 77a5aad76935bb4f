#include "core/app/nodes/node_servers.h"

namespace fenwa::app {

std::vector<std::string> NodeServers(const std::vector<sub::Node>& nodes) {
  std::vector<std::string> servers;
  for (const sub::Node& node : nodes) {
    if (!node.Outbound.Server.empty()) servers.push_back(node.Outbound.Server);
  }
  return servers;
}

void MaskNodeServers(corelog::Log& log, const std::vector<sub::Node>& nodes) {
  std::map<std::string, std::string> serverOfTag;
  for (const sub::Node& node : nodes) {
    if (!node.Outbound.Server.empty()) serverOfTag[node.Meta.Tag] = node.Outbound.Server;
  }
  log.SetNodeHosts(NodeServers(nodes));
  log.SetNodeServers(std::move(serverOfTag));
}

}  // namespace fenwa::app
