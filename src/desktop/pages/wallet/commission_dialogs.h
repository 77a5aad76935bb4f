#pragma once

#include <QProperty>
#include <QWidget>

#include "desktop/model/app_model.h"

// What can be done with commission. On success each dialog has the invitation loaded again.
namespace fenwa::desktop {

// Moves up to `available` cents to the balance.
class TransferDialog : public QWidget {
 public:
  TransferDialog(AppModel& model, qint64 available);

 private:
  void submit();

  AppModel& model_;
  const qint64 available_;
  QProperty<QString> amount_;
  QProperty<QString> error_;
  QProperty<bool> busy_{false};
};

// Asks the provider to pay it out.
class WithdrawDialog : public QWidget {
 public:
  WithdrawDialog(AppModel& model, const QStringList& methods);

 private:
  void submit();

  AppModel& model_;
  QProperty<QString> method_;
  QProperty<QString> account_;
  QProperty<QString> error_;
  QProperty<bool> busy_{false};
};

}  // namespace fenwa::desktop
