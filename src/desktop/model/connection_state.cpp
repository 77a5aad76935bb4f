/*
 * Derives the mode and node to show from the last status and node list.
 */
#include "desktop/model/connection_state.h"

namespace fenwa::desktop {

bool ConnectionState::tunMode() const {
  // The node list's setting wins. Without one the result is true, unless the connection is up and
  // its status says false.
  return nodes.value().tun.value_or(!connected() || status.value().tun.value_or(true));
}

QString ConnectionState::chosenNode() const {
  const NodeList& list = nodes.value();
  return list.find(list.selected) ? list.selected : QString();
}

std::optional<NodeMeta> ConnectionState::autoShown() const {
  if (!connected() || !chosenNode().isEmpty()) return std::nullopt;
  const auto picked = autoPick();
  return picked ? picked : nodes.value().find(nodes.value().auto_now);
}

void ConnectionState::clear() {
  status = CoreStatus();
  nodes = NodeList();
  nodesLoaded = false;
  busy = false;
}

}  // namespace fenwa::desktop
