#include "core/api/routes.h"
#include "core/app/app.h"

namespace fenwa::api {
namespace {

struct Hello {
  std::string Version;
  std::string TenantID;
  std::string AppName;
  std::string Slogan;
  bool LoggedIn = false;
  bool Elevated = false;
  std::string ClearedProxy;

  void Describe(auto& field) {
    field("version", Version);
    field("tenant_id", TenantID);
    field("app_name", AppName);
    field("slogan", Slogan);
    field("logged_in", LoggedIn);
    field("elevated", Elevated);
    field("cleared_proxy", ClearedProxy, json::kOmitEmpty);
  }
};

struct KeepChoice {
  bool Enabled = false;

  void Describe(auto& field) { field("enabled", Enabled, json::kRequired); }
};

Hello hello(const Call& call) {
  call.Host.OnHello(call);
  const app::Machine& machine = call.Host.Machine();
  return {.Version = machine.Tenant.VersionName,
          .TenantID = machine.Tenant.TenantID,
          .AppName = machine.Tenant.AppName,
          .Slogan = machine.Tenant.Slogan,
          .LoggedIn = call.App.session().LoggedIn(),
          .Elevated = machine.Elevated,
          .ClearedProxy = call.App.clearedProxy().Take()};
}

Response logo(const Call& call) {
  const std::string& image = call.Host.Machine().Tenant.Logo;
  return image.empty() ? ErrorResponse(404, "no logo") : Response{.Body = image, .ContentType = "image/png"};
}

json::Object keepState(const Call& call) {
  const KeepConnected* keeper = call.Host.Keeper();
  return {{"supported", keeper != nullptr}, {"enabled", keeper && keeper->Enabled(call.Request.Peer.Uid)}};
}

Result<json::Object> setKeep(const Call& call, const KeepChoice& choice) {
  KeepConnected* keeper = call.Host.Keeper();
  if (!keeper) return Fail("keep-connected needs the system service");
  if (auto saved = keeper->SetEnabled(call.Request.Peer.Uid, choice.Enabled); !saved)
    return Fail(saved.error());
  // The connection may date from before this desktop application, which nobody would then be watching.
  if (!choice.Enabled && call.Engine.Running()) call.Host.WatchDesktop(call.Request.Peer);
  return keepState(call);
}

}  // namespace

void AddServiceRoutes(RouteTable& routes) {
  routes.Add(protocol::kHello, hello);
  routes.Add(protocol::kLogo, logo);
  routes.Add(protocol::kKeepConnected, keepState);
  routes.Add<KeepChoice>(protocol::kSetKeepConnected, setKeep);
  routes.Add(protocol::kQuit, [](const Call& call) { call.Host.OnQuit(call.Request.Peer.Uid); });
}

}  // namespace fenwa::api
