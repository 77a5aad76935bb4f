/*
 * Declares the grid's state and how item numbers map to keys; the painting and row texts are built
 * on that mapping.
 */
#pragma once

#include "desktop/design/item_grid.h"
#include "desktop/design/theme.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// The automatic choice and then the nodes, in the core's order, in two columns. A click chooses one.
class NodeGrid : public ItemGrid {
 public:
  explicit NodeGrid(AppModel& model);

 protected:
  int itemCount() const override { return static_cast<int>(list_.nodes.size()) + 1; }
  // The empty key stands for the automatic choice and matches an empty `chosen_`.
  QString keyOf(int item) const override { return item == 0 ? QString() : list_.nodes[item - 1].tag; }
  QString describe(int item) const override;
  QString tooltipOf(int item) const override { return rowOf(item).title; }
  std::optional<bool> isChosen(int item) const override { return keyOf(item) == chosen_; }
  void paintItem(QPainter& painter, const QRect& cell, int item,
                 std::optional<QPoint> pointer) const override;
  void activate(int item) override;

 private:
  struct NodeRow {
    QString title;
    QString sub;
    // The defaults let a row be written as title and sub alone, for a node without a measurement.
    QString latency = {};
    Color latencyColor = Theme::good;
  };

  NodeRow rowOf(int item) const;
  NodeRow automaticRow() const;

  AppModel& model_;
  // Item numbers index this copy, so it must change together with `chosen_` and through
  // `changeItems`.
  NodeList list_;
  QString chosen_;
};

}  // namespace fenwa::desktop
