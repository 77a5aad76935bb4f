#pragma once

#include <QProperty>
#include <QWidget>

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// The user's invitation code and the commission that it has earned.
class InvitePage : public QWidget {
 public:
  explicit InvitePage(AppModel& model);

 private:
  View inviteCard(const InviteInfo& info);

  AppModel& model_;
  QProperty<QString> error_;
  QProperty<bool> creating_{false};
};

}  // namespace fenwa::desktop
