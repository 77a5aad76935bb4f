#pragma once

#include <QProperty>
#include <QWidget>

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// Shows what a gift card gives, and on confirmation redeems the very code that was shown.
class GiftCardDialog : public QWidget {
 public:
  explicit GiftCardDialog(AppModel& model);

 private:
  struct Checked {
    QString code;
    GiftPreview preview;

    bool operator==(const Checked&) const = default;
  };
  using Outcome = std::variant<std::monostate, Checked, GiftResult>;

  View outcomeBox(const Outcome& outcome);
  Views previewRows(const Checked& checked);
  View redeemButton(const QString& code, bool full);
  void check();
  void redeem(const QString& code);

  AppModel& model_;
  QProperty<QString> code_;
  QProperty<QString> error_;
  QProperty<bool> busy_{false};
  QProperty<bool> redeeming_{false};
  QProperty<Outcome> outcome_;
};

}  // namespace fenwa::desktop
