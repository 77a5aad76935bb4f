#include "core/api/routes.h"
#include "core/app/app.h"

namespace fenwa::api {
namespace {

struct CoreStatus {
  engine::Status Engine;
  int Port = 0;
  bool TUN = false;
  bool LoggedIn = false;
  int64_t ClockSkew = 0;

  void Describe(auto& field) {
    Engine.Describe(field);
    field("port", Port);
    field("tun", TUN);
    field("logged_in", LoggedIn);
    field("clock_skew", ClockSkew, json::kOmitEmpty);
  }
};

struct ConnectChoices {
  std::string Node;
  std::string Mode;
  bool TUN = false;

  void Describe(auto& field) {
    field("node", Node);
    field("mode", Mode);
    field("tun", TUN);
  }
};

CoreStatus status(const Call& call) {
  const app::Machine& machine = call.Host.Machine();
  const engine::Status engine = call.Engine.Status();
  return {.Engine = engine,
          .Port = call.App.connection().Port(),
          .TUN = engine.State == engine::kRunning && call.App.connection().OurTunnel(),
          .LoggedIn = call.App.session().LoggedIn(),
          .ClockSkew = std::chrono::duration_cast<std::chrono::seconds>(machine.Network.ClockSkew()).count()};
}

json::Object traffic(const Call& call) {
  const proxy::Traffic totals = call.Engine.Traffic();
  return {{"up", totals.Up}, {"down", totals.Down}};
}

Result<CoreStatus> connect(const Call& call, const ConnectChoices& choices) {
  if (auto done = call.App.connection().Connect(choices.Node, choices.Mode, choices.TUN); !done)
    return Fail(done.error());
  if (KeepConnected* keeper = call.Host.Keeper()) keeper->UserConnected(call.Request.Peer.Uid);
  call.Host.WatchDesktop(call.Request.Peer);
  return status(call);
}

CoreStatus disconnect(const Call& call) {
  // The keeper is told before, so that it does not connect again behind the disconnect, and after, since a
  // connect that the disconnect had to wait for has told it the opposite.
  KeepConnected* keeper = call.Host.Keeper();
  if (keeper) keeper->UserDisconnected(call.Request.Peer.Uid);
  call.App.connection().Disconnect();
  if (keeper) keeper->UserDisconnected(call.Request.Peer.Uid);
  return status(call);
}

}  // namespace

void AddStatusRoutes(RouteTable& routes) {
  routes.Add(protocol::kStatus, status, {.Immediate = true});
  routes.Add(protocol::kTraffic, traffic);
  routes.Add<ConnectChoices>(protocol::kConnect, connect);
  routes.Add(protocol::kDisconnect, disconnect);
}

}  // namespace fenwa::api
