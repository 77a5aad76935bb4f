#pragma once

#include "desktop/client/connection_records.h"
#include "desktop/design/item_grid.h"
#include "desktop/model/scheduler.h"

namespace fenwa::desktop {

// One row for each connection, with a button that closes it. As tall as its rows while they fit.
class ConnectionList : public ItemGrid {
 public:
  // The ages are those at the time `now`.
  ConnectionList(Value<QList<ConnItem>> items, Value<Scheduler::Time> now,
                 std::function<void(const QString&)> onClose);

 protected:
  int itemCount() const override { return static_cast<int>(items_.size()); }
  QString keyOf(int item) const override { return items_[item].id; }
  QString describe(int item) const override;
  Menu menuOf(int item) override;
  QRect hitArea(const QRect& cell) const override;
  void paintItem(QPainter& painter, const QRect& cell, int item,
                 std::optional<QPoint> pointer) const override;
  void activate(int item) override { onClose_(keyOf(item)); }

 private:
  struct ConnRow {
    QString host;
    QString meta;
    QString route;
    QString traffic;
  };

  ConnRow rowOf(int item) const;

  std::function<void(const QString&)> onClose_;
  QList<ConnItem> items_;
  Scheduler::Time now_;
};

}  // namespace fenwa::desktop
