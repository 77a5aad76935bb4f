#pragma once

#include "core/service/stop_signal.h"
#include "core/service/user_context.h"

namespace fenwa::service {

// A core that belongs to the user who started it: one context, which ends with the desktop application.
class UserCore final : public api::Host {
 public:
  UserCore(app::Machine& machine, DataFolder& folder) : machine_(machine), context_(machine, folder) {
    context_.User().App.clearedProxy().ClearDeadLocalProxy();
  }

  const app::Machine& Machine() const override { return machine_; }
  api::KeepConnected* Keeper() override { return nullptr; }
  const api::User* Find(uid_t) override { return &context_.User(); }
  Result<const api::User*> Open(uid_t) override { return &context_.User(); }
  void OnHello(const api::User&) override {}
  void WatchDesktop(const platform::Peer&) override {}  // The flag -parent names the process instead.
  void OnQuit(uid_t) override { RequestStop(); }

 private:
  app::Machine& machine_;
  UserContext context_;
};

}  // namespace fenwa::service
