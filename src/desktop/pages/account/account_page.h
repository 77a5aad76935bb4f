#pragma once

#include <QWidget>

#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// The user's plan, the ways to orders, balance, invitations and tickets, and what can be done to the account.
class AccountPage : public QWidget {
 public:
  explicit AccountPage(AppModel& model);
};

}  // namespace fenwa::desktop
