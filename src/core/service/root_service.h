#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/service/desktop_watch.h"
#include "core/service/keeper.h"
#include "core/service/user_context.h"

namespace fenwa::service {

// The core that serves every user of the computer, each in a context of their own that lasts from their first
// request to the end of the service.
class RootService final : public api::Host {
 public:
  RootService(app::Machine& machine, DataFolder& folder);

  const app::Machine& Machine() const override { return machine_; }
  api::KeepConnected* Keeper() override { return &keeper_; }
  const api::User* Find(uid_t uid) override;
  Result<const api::User*> Open(uid_t uid) override;
  void OnHello(const api::User& user) override { user.App.clearedProxy().ClearDeadLocalProxy(); }
  void WatchDesktop(const platform::Peer& desktop) override;
  void OnQuit(uid_t uid) override;

 private:
  struct Resident {
    Resident(app::Machine& machine, const std::filesystem::path& path, uid_t uid)
        : Folder(path), Context(machine, Folder, uid) {}

    DataFolder Folder;
    UserContext Context;
  };

  std::vector<const api::User*> everyone();
  Result<> connectKept(uid_t uid, const std::function<bool()>& stillWanted);
  void followNetwork();
  void stopIfTrashed();

  app::Machine& machine_;
  DataFolder& folder_;

  std::mutex opening_;  // Held while a context is made; taken before mutex_.
  std::mutex mutex_;
  std::map<uid_t, std::unique_ptr<Resident>> residents_;

  service::Keeper keeper_;
  DesktopWatch desktops_;
  Tasks tasks_;
};

}  // namespace fenwa::service
