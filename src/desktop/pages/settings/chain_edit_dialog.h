#pragma once

#include <QProperty>
#include <QSet>
#include <QWidget>

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// Adds an exit rule, or changes the one it is given. A node that another rule lists cannot be picked.
class ChainEditDialog : public QWidget {
 public:
  ChainEditDialog(AppModel& model, const AdvancedState& state, const std::optional<ChainRule>& rule);

 private:
  template <class T>
  TwoWay<T> exitField(T ExitProxy::* member);
  View exitSection();
  View nodesHeader();
  View freeRow(const QString& tag);
  QStringList entries() const;
  void save();

  AppModel& model_;
  const bool isNew_;
  const ChainRule original_;
  QStringList free_;  // in the subscription's order
  QProperty<ExitProxy> exit_;
  QProperty<QSet<QString>> picked_;
  QProperty<bool> showBound_{false};
  QProperty<QString> error_;
  QProperty<bool> working_{false};
};

}  // namespace fenwa::desktop
