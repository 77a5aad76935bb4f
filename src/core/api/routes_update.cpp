#include "core/api/routes.h"
#include "core/app/app.h"

namespace fenwa::api {
namespace {

app::UpdateInfo update(const Call& call) {
  app::Updater& updater = call.App.updater();
  return call.Flag("refresh") ? updater.Check(call.Ctx) : updater.Update();
}

Result<app::UpdateInfo> download(const Call& call) {
  app::Updater& updater = call.App.updater();
  if (auto started = updater.StartDownload(call.Flag("again")); !started) return Fail(started.error());
  return updater.Update();
}

}  // namespace

void AddUpdateRoutes(RouteTable& routes) {
  routes.Add(protocol::kUpdate, update);
  routes.Add(protocol::kUpdateDownload, download);
  routes.Add(protocol::kUpdateInstall, [](const Call& call) { return call.App.updater().Install(call.Ctx); });
}

}  // namespace fenwa::api
