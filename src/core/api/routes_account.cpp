#include "core/api/cached.h"
#include "core/api/routes.h"

namespace fenwa::api {
namespace {

// Each form fills the members that it has.
struct Form {
  std::string Email;
  std::string Password;
  std::string EmailCode;
  std::string InviteCode;
  std::string OldPassword;

  void Describe(auto& field) {
    field("email", Email);
    field("password", Password);
    field("email_code", EmailCode);
    field("invite_code", InviteCode);
    field("old", OldPassword);
  }
};

Result<json::Object> guestConfig(const Call& call) {
  const auto config = call.App.accounts().GuestConfig(call.Ctx);
  if (!config) return Fail(config.error());
  json::Object answer{{"tos_url", config->tos_url},
                      {"email_verify", config->is_email_verify.Int() != 0},
                      {"invite_force", config->is_invite_force.Int() != 0}};
  // A panel without such a list sends 0 in its place.
  if (json::FromValue<std::vector<std::string>>(config->email_whitelist_suffix)) {
    answer["email_suffixes"] = config->email_whitelist_suffix;
  }
  return answer;
}

void logout(const Call& call) {
  if (KeepConnected* keeper = call.Host.Keeper()) keeper->UserDisconnected(call.Request.Peer.Uid);
  call.App.session().Logout();
}

}  // namespace

void AddAccountRoutes(RouteTable& routes) {
  routes.Add(protocol::kInfo, [](const Call& call) { return call.App.Info(); });
  routes.Add(protocol::kGuestConfig, guestConfig);
  routes.Add<Form>(protocol::kLogin, [](const Call& call, const Form& form) {
    return call.App.accounts().Login(call.Ctx, form.Email, form.Password);
  });
  routes.Add(protocol::kLogout, logout);
  routes.Add<Form>(protocol::kRegister, [](const Call& call, const Form& form) {
    return call.App.accounts().Register(call.Ctx, form.Email, form.Password, form.EmailCode, form.InviteCode);
  });
  routes.Add<Form>(protocol::kEmailCode, [](const Call& call, const Form& form) {
    return call.App.accounts().SendEmailCode(call.Ctx, form.Email);
  });
  routes.Add<Form>(protocol::kPasswordReset, [](const Call& call, const Form& form) {
    return call.App.accounts().ResetPassword(call.Ctx, form.Email, form.EmailCode, form.Password);
  });
  routes.Add<Form>(protocol::kPasswordChange, [](const Call& call, const Form& form) {
    return call.App.accounts().ChangePassword(call.Ctx, form.OldPassword, form.Password);
  });
  routes.Add(protocol::kAccount, Cacheable(app::CachedAnswer::Account, [](const Call& call) {
               return call.App.accounts().Account(call.Ctx);
             }));
  routes.Add(protocol::kSubscriptionReset,
             [](const Call& call) { return call.App.accounts().ResetSubscription(call.Ctx); });
}

}  // namespace fenwa::api
