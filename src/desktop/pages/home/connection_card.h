#pragma once

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// The power button, the state of the connection and the plan, above a strip with the rates and the two modes.
class ConnectionCard : public Box {
 public:
  explicit ConnectionCard(AppModel& model);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  View statusTexts() const;
  View strip() const;
  View rate(const QString& icon, double (AppModel::*bytesPerSecond)() const, const Phrase& caption) const;
  View methodButton() const;

  bool lacksPlan() const;
  std::optional<NodeMeta> selected() const;
  QString stateText() const;
  QString statusLine() const;
  QString subRegion() const;
  QString subText() const;

  AppModel& model_;
  QProperty<bool> narrow_{false};
};

}  // namespace fenwa::desktop
