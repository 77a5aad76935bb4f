#pragma once

#include <QWidget>

#include "desktop/design/button.h"
#include "desktop/pages/auth/auth_forms.h"

namespace fenwa::desktop {

// The whole window while nobody is signed in. Nothing typed into it outlives it.
class AuthView : public QWidget {
 public:
  explicit AuthView(AppModel& model);

 private:
  View brand();
  View notice();
  View loginForm();
  View registrationForm();
  View registrationEmail();
  View termsRow();
  View resetForm();
  View codeRow(QProperty<QString>& code);
  View submitButton(Text title, Text workingTitle, void (AuthForms::*submit)());
  View loginFooter();
  View legalLink(Text title, Text address, const ButtonStyle& style);

  AppModel& model_;
  AuthForms forms_;
};

}  // namespace fenwa::desktop
