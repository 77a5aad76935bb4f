#include "desktop/model/session.h"

#include "desktop/i18n/text.h"
#include "protocol/error_kinds.h"

namespace fenwa::desktop {

QString Session::authNotice() const {
  return lapsed_ ? "登录已失效，请重新登录。可能在其他设备上修改了密码。"_t.str() : QString();
}

void Session::showUnreachable(const QString& reason) {
  unreachableReason_ = reason;
  phase_ = Phase::unreachable;
}

void Session::showMain() {
  leaving_ = false;
  lapsed_ = false;
  phase_ = Phase::main;
  emit signedIn();
}

void Session::showAuth() {
  const bool wasSignedIn = isSignedIn();
  phase_ = Phase::auth;
  if (!wasSignedIn) return;
  // The poll may see the result of a sign-out before its own answer arrives; that is no cause for a notice.
  lapsed_ = !leaving_;
  scope_ = std::make_unique<QObject>();
  core_.dropAnswers();
  emit signedOut();
}

Task<> Session::logout() {
  leaving_ = true;
  co_await attempt(core_.logout());
  showAuth();
}

bool Session::endsOn(const CoreError& failure) {
  if (!isSignedIn() || !failure.is(protocol::kKindAuth)) return false;
  showAuth();
  return true;
}

void Session::report(const CoreError& failure) {
  if (!endsOn(failure)) toasts_.show(failure.message);
}

}  // namespace fenwa::desktop
