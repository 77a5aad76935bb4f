#pragma once

#include <QProperty>

#include "desktop/model/app_model.h"
#include "desktop/pages/auth/registration_address.h"

namespace fenwa::desktop {

// What has been typed into the sign-in, registration and reset forms, and what submitting them does. One
// submission runs at a time, and the three share one error line and one countdown for e-mail codes.
class AuthForms : public QObject {
 public:
  enum class Panel { login, registration, forgot };

  explicit AuthForms(AppModel& model);

  void toLogin() { turnTo(Panel::login); }
  void toRegister();
  void toForgot();

  void login();
  void registerAccount();
  void reset();
  // To the address of the form that is shown.
  void sendCode();

  void setRegName(const QString& name);
  QStringList suffixes() const { return RegistrationAddress::suffixesOf(guest.value().email_suffixes); }
  // Empty when the provider has none.
  QString termsURL() const;
  QString privacyURL() const { return model_.info().privacy_url; }
  bool hasLegal() const { return !termsURL().isEmpty() || !privacyURL().isEmpty(); }
  bool hasBothLegal() const { return !termsURL().isEmpty() && !privacyURL().isEmpty(); }

  QProperty<Panel> panel{Panel::login};
  QProperty<QString> error;
  QProperty<bool> working{false};
  QProperty<int> countdown{0};  // seconds until another code may be asked for

  QProperty<QString> email;  // also the reset form's
  QProperty<QString> password;
  QProperty<bool> remember{true};

  QProperty<GuestConfig> guest;
  QProperty<QString> regName, regSuffix, regPassword, regPassword2, regCode, regInvite;
  QProperty<bool> agree{false};

  QProperty<QString> code, newPassword;

 private:
  void turnTo(Panel next);
  void announce(const QString& problem);
  void signIn(Task<> call, const QString& addressToRemember);
  void countDown();
  RegistrationAddress regAddress() const { return {regName, suffixes(), regSuffix}; }
  QString registrationProblem() const;

  AppModel& model_;
};

}  // namespace fenwa::desktop
