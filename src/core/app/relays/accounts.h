#pragma once

#include <string_view>

#include "core/app/relays/account_summary.h"
#include "core/app/relays/node_refresh.h"
#include "core/app/session.h"
#include "core/corelog/log.h"
#include "core/panel/api.h"

namespace fenwa::app {

// Signing in and up, passwords, and the summary of the user's account. Passwords are sent as typed;
// addresses and codes are trimmed.
class Accounts {
 public:
  Accounts(const tenant::Config& tenant, panel::API& api, netx::Stack& stack, Session& session,
           corelog::Log& log, NodeRefresh nodes)
      : tenant_(tenant), api_(api), stack_(stack), session_(session), log_(log), nodes_(std::move(nodes)) {}

  Result<panel::GuestConfig> GuestConfig(const Context& ctx) { return api_.GuestConfig(ctx); }
  // These two return once signed in; the nodes follow in the background.
  Result<> Login(const Context& ctx, std::string_view email, std::string_view password);
  Result<> Register(const Context& ctx, std::string_view email, std::string_view password,
                    std::string_view emailCode, std::string_view inviteCode);
  Result<> SendEmailCode(const Context& ctx, std::string_view email);
  Result<> ResetPassword(const Context& ctx, std::string_view email, std::string_view emailCode,
                         std::string_view password);

  // Signs in again with the new password where the panel ends the old sign-in.
  Result<> ChangePassword(const Context& ctx, std::string_view oldPassword, std::string_view newPassword);
  // Has the panel issue a new subscription address, and fetches the nodes from it.
  Result<> ResetSubscription(const Context& ctx);
  Result<app::Account> Account(const Context& ctx);

 private:
  Result<> signIn(const Result<panel::LoginResult>& login, std::optional<Session::Stamp> replaced = {});

  const tenant::Config& tenant_;
  panel::API& api_;
  netx::Stack& stack_;
  Session& session_;
  corelog::Log& log_;
  const NodeRefresh nodes_;
};

}  // namespace fenwa::app
