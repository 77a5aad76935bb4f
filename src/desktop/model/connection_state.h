#pragma once

#include <optional>

#include <QProperty>

#include "desktop/client/connection_records.h"

namespace fenwa::desktop {

inline constexpr QLatin1String kRuleMode("rule");
inline constexpr QLatin1String kGlobalMode("global");

// The model's copy of what the core knows of the connection, and what follows from it.
struct ConnectionState {
  QProperty<CoreStatus> status;
  QProperty<NodeList> nodes;
  QProperty<bool> nodesLoaded{false};  // A poll has brought a node list since the sign-in.
  QProperty<bool> busy{false};         // A connect, disconnect or reconnect is under way.

  bool connected() const { return status.value().state == "running"; }
  QString mode() const { return nodes.value().mode == kGlobalMode ? kGlobalMode : kRuleMode; }
  bool tunMode() const;
  // Empty for the automatic choice, which also stands in for a node that is no longer listed.
  QString chosenNode() const;
  std::optional<NodeMeta> autoPick() const { return nodes.value().find(nodes.value().auto_pick); }
  // The node that the automatic choice is using, while it is in use.
  std::optional<NodeMeta> autoShown() const;

  void clear();
};

}  // namespace fenwa::desktop
