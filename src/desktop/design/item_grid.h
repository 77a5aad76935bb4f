#pragma once

#include <optional>

#include <QTableView>

#include "desktop/design/menu.h"

namespace fenwa::desktop {

// Any number of equal cells, filled row by row, of which only those in sight are ever drawn. The scroll
// position and the keyboard's place outlast a change of the items, and a click counts only for the item it
// began on.
class ItemGrid : public QTableView {
 public:
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  ItemGrid(int columns, int rowHeight);

  // Every change of what the functions below answer is made inside `change`.
  void changeItems(const Action& change);

  virtual int itemCount() const = 0;
  virtual QString keyOf(int item) const = 0;
  // All that the cell shows, for a screen reader.
  virtual QString describe(int item) const = 0;
  // `pointer` is where the pointer is, while it is over this cell.
  virtual void paintItem(QPainter& painter, const QRect& cell, int item,
                         std::optional<QPoint> pointer) const = 0;
  // A click in hitArea, or Space or Return.
  virtual void activate(int item) = 0;
  virtual QRect hitArea(const QRect& cell) const { return cell; }
  virtual QString tooltipOf(int) const { return {}; }
  virtual Menu menuOf(int) { return {}; }
  virtual std::optional<bool> isChosen(int) const { return std::nullopt; }

  bool viewportEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  class Model;
  class Delegate;

  std::optional<int> itemAt(const QModelIndex& index) const;
  std::optional<int> itemHitAt(const QPoint& point) const;
  void movePointer(std::optional<QPoint> to);

  int columns_;
  int rowHeight_;
  Model* model_;
  std::optional<QPoint> pointer_;
  std::optional<QString> pressedKey_;
};

}  // namespace fenwa::desktop
