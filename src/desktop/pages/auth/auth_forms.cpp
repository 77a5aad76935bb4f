#include "desktop/pages/auth/auth_forms.h"

#include "desktop/i18n/format.h"
#include "desktop/pages/credentials.h"

namespace fenwa::desktop {
namespace {

QString trimmed(const QString& text) { return Format::withoutEdgeSpaces(text); }

}  // namespace

AuthForms::AuthForms(AppModel& model) : email(model.settings().get(setting::kRememberEmail)), model_(model) {}

void AuthForms::toRegister() {
  turnTo(Panel::registration);
  model_.request(this, attempt(model_.core().guestConfig()))
      .then([this](const std::optional<GuestConfig>& config) {
        guest = config.value_or(GuestConfig());
        if (!suffixes().contains(regSuffix.value())) regSuffix = suffixes().value(0);
      });
}

void AuthForms::toForgot() {
  code = QString();
  newPassword = QString();
  turnTo(Panel::forgot);
}

void AuthForms::login() {
  const QString address = trimmed(email);
  if (!isEmailAddress(address)) {
    error = "请输入正确的邮箱地址"_t.str();
  } else if (password.value().isEmpty()) {
    error = "请输入密码"_t.str();
  } else if (!working) {
    signIn(model_.core().login(address, password), remember ? address : QString());
  }
}

void AuthForms::registerAccount() {
  if (const QString problem = registrationProblem(); !problem.isEmpty()) return announce(problem);
  if (working) return;
  const QString address = regAddress().address();
  signIn(model_.core().registerAccount(address, regPassword, trimmed(regCode), trimmed(regInvite)), address);
}

void AuthForms::reset() {
  if (!isEmailAddress(trimmed(email))) {
    error = "请输入正确的邮箱地址"_t.str();
  } else if (trimmed(code).isEmpty()) {
    error = "请输入邮箱验证码"_t.str();
  } else if (!isLongEnoughPassword(newPassword)) {
    error = "新密码至少 8 位"_t.str();
  } else if (!working) {
    model_.request(this, model_.core().resetPassword(trimmed(email), trimmed(code), newPassword))
        .busy(working)
        .errorTo(error)
        .then([this] {
          password = QString();
          newPassword = QString();
          toLogin();
          model_.show("密码已重置，请用新密码登录"_t);
        });
  }
}

void AuthForms::sendCode() {
  const RegistrationAddress to =
      panel.value() == Panel::registration ? regAddress() : RegistrationAddress{email};
  if (const QString problem = to.problem(); !problem.isEmpty()) return announce(problem);
  error = QString();
  countdown = 60;
  model_.request(this, model_.core().sendEmailCode(to.address()))
      .then([this] {
        model_.show("验证码已发送，请查收邮件"_t);
        countDown();
      })
      .onError([this](const CoreError& failure) {
        countdown = 0;
        announce(failure.message);
      });
}

void AuthForms::setRegName(const QString& name) {
  regName = name;
  if (const QString suffix = regAddress().typedSuffix(); !suffix.isEmpty()) regSuffix = suffix;
}

QString AuthForms::termsURL() const {
  return model_.info().terms_url.isEmpty() ? guest.value().tos_url : model_.info().terms_url;
}

void AuthForms::turnTo(Panel next) {
  error = QString();
  panel = next;
}

void AuthForms::announce(const QString& problem) {
  error = problem;
  model_.show(problem);
}

void AuthForms::signIn(Task<> call, const QString& addressToRemember) {
  error = QString();
  model_.request(this, std::move(call))
      .busy(working)
      .commit([&model = model_, addressToRemember] {
        if (addressToRemember.isEmpty()) {
          model.settings().remove(setting::kRememberEmail);
        } else {
          model.settings().set(setting::kRememberEmail, addressToRemember);
        }
        model.showMain();
      })
      .onError([this](const CoreError& failure) {
        error = failure.message;
        // That form is tall enough to push its error line out of sight.
        if (panel.value() == Panel::registration) model_.show(failure.message);
      });
}

void AuthForms::countDown() {
  model_.scheduler().after(std::chrono::seconds(1), this, [this] {
    countdown = countdown - 1;
    if (countdown > 0) countDown();
  });
}

QString AuthForms::registrationProblem() const {
  if (const QString problem = regAddress().problem(); !problem.isEmpty()) return problem;
  if (!isLongEnoughPassword(regPassword)) return "密码至少 8 位"_t;
  if (!isSamePassword(regPassword, regPassword2)) return "两次输入的密码不一致"_t;
  if (guest.value().email_verify && trimmed(regCode).isEmpty()) return "请输入邮箱验证码"_t;
  if (guest.value().invite_force && trimmed(regInvite).isEmpty()) return "请输入邀请码"_t;
  if (hasLegal() && !agree) return "请先阅读并同意用户条款和隐私政策"_t;
  return {};
}

}  // namespace fenwa::desktop
