#include "core/app/relays/accounts.h"

#include "base/tasks.h"
#include "base/text.h"
#include "core/app/log_failure.h"
#include "protocol/error_kinds.h"

namespace fenwa::app {

Result<> Accounts::Login(const Context& ctx, std::string_view email, std::string_view password) {
  return signIn(api_.Login(ctx, Trim(email), password));
}

Result<> Accounts::Register(const Context& ctx, std::string_view email, std::string_view password,
                            std::string_view emailCode, std::string_view inviteCode) {
  return signIn(api_.Register(ctx, Trim(email), password, Trim(emailCode), Trim(inviteCode)));
}

Result<> Accounts::SendEmailCode(const Context& ctx, std::string_view email) {
  return api_.SendEmailCode(ctx, Trim(email));
}

Result<> Accounts::ResetPassword(const Context& ctx, std::string_view email, std::string_view emailCode,
                                 std::string_view password) {
  return api_.ResetPassword(ctx, Trim(email), Trim(emailCode), password);
}

Result<> Accounts::ChangePassword(const Context& ctx, std::string_view oldPassword,
                                  std::string_view newPassword) {
  const auto stamp = session_.Current();
  return session_.Relay([&]() -> Result<> {
    const std::string email = api_.UserInfo(ctx).value_or(panel::UserInfo{}).email;
    if (auto changed = api_.ChangePassword(ctx, oldPassword, newPassword); !changed) return changed;

    const auto after = api_.UserInfo(ctx);
    if (after || after.error().Kind != protocol::kKindAuth) return {};
    if (!email.empty() && signIn(api_.Login(ctx, Trim(email), newPassword), stamp)) return {};
    return Fail(after.error());
  });
}

Result<> Accounts::ResetSubscription(const Context& ctx) {
  if (auto reset = session_.Relay([&] { return api_.ResetSecurity(ctx); }); !reset) return reset;
  return nodes_.Now(ctx);
}

Result<Account> Accounts::Account(const Context& ctx) {
  const auto stamp = session_.Current();
  panel::UserInfo user;  // The summary does without it when it cannot be read.
  Tasks parallel(ctx);
  parallel.Go([&](const Context& task) { user = api_.UserInfo(task).value_or(panel::UserInfo{}); });

  const auto subscription = api_.Subscribe(ctx);
  if (!subscription) {
    LogFailure(log_, "套餐同步失败", subscription.error());
    return Fail(session_.CheckAuth(stamp, subscription.error()));
  }
  parallel.Wait();

  auto account = Summarize(*subscription, user, tenant_.IsXboard(), UnixSeconds(stack_.Now()));
  session_.SaveAnswer(stamp, CachedAnswer::Account, json::Encode(account));
  if (session_.IsCurrent(stamp)) nodes_.IfMoved(subscription->subscribe_url);
  return account;
}

Result<> Accounts::signIn(const Result<panel::LoginResult>& login, std::optional<Session::Stamp> replaced) {
  if (!login) return Fail(login.error());
  if (auto stored = session_.SignIn(login->auth_data, replaced); !stored) return stored;
  nodes_.InBackground();
  return {};
}

}  // namespace fenwa::app
