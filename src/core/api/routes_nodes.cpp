#include "core/api/routes.h"
#include "core/app/app.h"

namespace fenwa::api {
namespace {

struct PrefsChange {
  std::string Node;
  std::string Mode;
  std::optional<bool> TUN;
  std::optional<std::vector<std::string>> Backups;
  bool Failback = true;

  void Describe(auto& field) {
    field("node", Node);
    field("mode", Mode);
    field("tun", TUN);
    field("backups", Backups);
    field("failback", Failback);
  }
};

struct NodeChoice {
  std::string Node;

  void Describe(auto& field) { field("node", Node); }
};

struct ConnectionChoice {
  std::string ID;  // empty for all of them

  void Describe(auto& field) { field("id", ID); }
};

Result<app::Nodes> updateNodes(const Call& call) {
  const auto changed = call.App.updates().Update(call.Ctx);
  if (!changed) return Fail(changed.error());
  app::Nodes nodes = call.App.Nodes();
  nodes.Changed = *changed;
  return nodes;
}

app::Nodes setPrefs(const Call& call, const PrefsChange& change) {
  call.App.preferences().SetPrefs(change.Node, change.Mode);
  if (change.TUN) call.App.preferences().SetTUN(*change.TUN);
  if (change.Backups) call.App.failover().SetBackups(*change.Backups, change.Failback);
  return call.App.Nodes();
}

json::Value connections(const Call& call) {
  const auto items = call.App.Connections();
  return items.empty() ? json::Value() : json::ToValue(items);
}

}  // namespace

void AddNodeRoutes(RouteTable& routes) {
  routes.Add(protocol::kNodes, [](const Call& call) { return call.App.Nodes(); });
  routes.Add(protocol::kNodesUpdate, updateNodes, {.Timeout = 90s});
  routes.Add<PrefsChange>(protocol::kPrefs, setPrefs);
  routes.Add<NodeChoice>(protocol::kSelect, [](const Call& call, const NodeChoice& choice) {
    return json::Object{{"switched", call.App.connection().SelectNode(choice.Node)}};
  });
  routes.Add(protocol::kLatency,
             [](const Call& call) { return json::Object{{"started", call.App.latency().Test()}}; });
  routes.Add(protocol::kConflicts, [](const Call& call) { return call.App.FindConflicts(); });
  routes.Add(protocol::kConnections, connections);
  routes.Add<ConnectionChoice>(
      protocol::kConnectionsClose,
      [](const Call& call, const ConnectionChoice& choice) { call.Engine.CloseConnection(choice.ID); });
}

}  // namespace fenwa::api
