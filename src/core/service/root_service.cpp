#include "core/service/root_service.h"

#include <algorithm>

#include "base/file.h"
#include "core/service/network_watch.h"
#include "core/service/stop_signal.h"
#include "platform/executable.h"
#include "platform/route_changes.h"

namespace fenwa::service {
namespace {

constexpr Duration kTrashPeriod = 5s;

bool isTrash(const std::filesystem::path& folder) { return folder == ".Trash" || folder == ".Trashes"; }

}  // namespace

RootService::RootService(app::Machine& machine, DataFolder& folder)
    : machine_(machine),
      folder_(folder),
      keeper_(folder.Store, machine.Clock,
              [this](uid_t uid, const std::function<bool()>& stillWanted) {
                return connectKept(uid, stillWanted);
              }),
      desktops_([this](uid_t uid) { OnQuit(uid); }) {
  tasks_.Go([this](const Context&) { machine_.System.ClearDeadLocalProxy(); });
  tasks_.Every(machine.Clock, kTrashPeriod, [this](const Context&) { stopIfTrashed(); });
  followNetwork();
}

const api::User* RootService::Find(uid_t uid) {
  const std::lock_guard lock(mutex_);
  const auto resident = residents_.find(uid);
  return resident == residents_.end() ? nullptr : &resident->second->Context.User();
}

Result<const api::User*> RootService::Open(uid_t uid) {
  if (const api::User* user = Find(uid)) return user;
  const std::lock_guard opening(opening_);
  if (const api::User* user = Find(uid)) return user;

  const std::filesystem::path path = folder_.Store.Dir() / std::to_string(uid);
  if (auto made = MakePrivateDir(path); !made) return Fail("user data folder", made.error());
  auto resident = std::make_unique<Resident>(machine_, path, uid);
  const std::lock_guard lock(mutex_);
  return &(residents_[uid] = std::move(resident))->Context.User();
}

void RootService::WatchDesktop(const platform::Peer& desktop) {
  if (auto watched = desktops_.Watch(desktop); !watched) {
    folder_.Log.AppAt(corelog::Level::Warn, "无法监视界面进程：" + watched.error().Message);
  }
}

void RootService::OnQuit(uid_t uid) {
  const api::User* user = Find(uid);
  if (!user || keeper_.Enabled(uid)) return;
  user->App.connection().Disconnect();
  keeper_.UserDisconnected(uid);
}

std::vector<const api::User*> RootService::everyone() {
  const std::lock_guard lock(mutex_);
  std::vector<const api::User*> users;
  for (const auto& [uid, resident] : residents_) users.push_back(&resident->Context.User());
  return users;
}

Result<> RootService::connectKept(uid_t uid, const std::function<bool()>& stillWanted) {
  const auto user = Open(uid);
  if (!user) return Fail(user.error());
  // The panel can end a sign-in, and the next one should not connect by itself.
  if (!(*user)->App.session().LoggedIn()) keeper_.UserDisconnected(uid);
  return (*user)->App.connection().ConnectSaved(stillWanted);
}

void RootService::followNetwork() {
  auto socket = platform::OpenRouteSocket();
  if (!socket) return folder_.Log.App("无法监视网络变化：" + socket.error().Message);
  tasks_.Go([this, socket = std::move(*socket)](const Context& ctx) {
    WatchNetwork(ctx, socket.Get(), machine_.Clock, [this] {
      for (const api::User* user : everyone()) user->App.connection().NetworkChanged();
    });
  });
}

// Dragging the application to the Trash is how it is uninstalled, and leaves nothing to disconnect with.
void RootService::stopIfTrashed() {
  if (std::ranges::none_of(platform::ExecutablePath().value_or(""), isTrash)) return;
  folder_.Log.AppAt(corelog::Level::Warn, "应用已被移到废纸篓，服务退出");
  RequestStop();
}

}  // namespace fenwa::service
