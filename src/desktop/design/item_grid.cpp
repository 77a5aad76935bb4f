/*
 * Shows a flat list of items as a grid on a QTableView, filled row by row. Model maps cells to
 * items and Delegate paints them, both through calls to the grid such as itemCount, describe and
 * paintItem. Changes to the items belong inside changeItems, which brings the row count up to date
 * and keeps the current cell on its item. The table's own selection is off: clicks and keys are
 * handled here and end in activate or a menu.
 */
#include "desktop/design/item_grid.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "desktop/design/scroll.h"

namespace fenwa::desktop {

class ItemGrid::Model : public QAbstractTableModel {
 public:
  explicit Model(ItemGrid* grid) : QAbstractTableModel(grid), grid_(*grid) {}

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : grid_.columns_;
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    // Cells after the last item are disabled, so the arrow keys do not stop on them.
    return grid_.itemAt(index) ? Qt::ItemIsEnabled : Qt::NoItemFlags;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    const std::optional<int> item = grid_.itemAt(index);
    if (!item) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return grid_.describe(*item);
    if (role == Qt::ToolTipRole) return plainTooltip(grid_.tooltipOf(*item));
    // An item without a chosen state reports no check state at all, which differs from being
    // unchecked.
    const std::optional<bool> chosen = role == Qt::CheckStateRole ? grid_.isChosen(*item) : std::nullopt;
    return chosen ? QVariant(*chosen ? Qt::Checked : Qt::Unchecked) : QVariant();
  }

  // Rows come and go at the end. A reset would cost the view its scroll position.
  void refresh() {
    // Rounds up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows.
    const int rows = (grid_.itemCount() + grid_.columns_ - 1) / grid_.columns_;
    if (rows > rows_) {
      beginInsertRows({}, rows_, rows - 1);
      rows_ = rows;
      endInsertRows();
    } else if (rows < rows_) {
      beginRemoveRows({}, rows, rows_ - 1);
      rows_ = rows;
      endRemoveRows();
    }
    // Covers every cell, since items may have changed or moved while the number of rows stayed the
    // same.
    if (rows > 0) emit dataChanged(index(0, 0), index(rows - 1, grid_.columns_ - 1));
  }

 private:
  ItemGrid& grid_;
  // The count the view has been told of. It changes only between the begin and end calls in
  // refresh(), as Qt requires.
  int rows_ = 0;
};

class ItemGrid::Delegate : public QAbstractItemDelegate {
 public:
  explicit Delegate(ItemGrid* grid) : QAbstractItemDelegate(grid), grid_(*grid) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const std::optional<int> item = grid_.itemAt(index);
    if (!item) return;
    const bool hovered = grid_.pointer_ && option.rect.contains(*grid_.pointer_);
    painter->save();
    grid_.paintItem(*painter, option.rect, *item, hovered ? grid_.pointer_ : std::nullopt);
    if (index == grid_.currentIndex() && showsFocus(grid_))
      paintFocusRing(*painter, option.rect.adjusted(3, 3, -3, -3), 13);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {0, grid_.rowHeight_};
  }

 private:
  ItemGrid& grid_;
};

ItemGrid::ItemGrid(int columns, int rowHeight)
    : columns_(columns), rowHeight_(rowHeight), model_(new Model(this)) {
  makeBare(this);
  setShowGrid(false);
  setCornerButtonEnabled(false);
  setSelectionMode(NoSelection);
  setEditTriggers(NoEditTriggers);
  setTabKeyNavigation(false);
  // Tab reaches the grid, while a click leaves the focus where it is.
  setFocusPolicy(Qt::TabFocus);
  setMouseTracking(true);
  // Only keys scroll to the current cell; a change of the items must not.
  setAutoScroll(false);
  setVerticalScrollMode(ScrollPerPixel);
  verticalScrollBar()->setSingleStep(rowHeight / 3);
  horizontalHeader()->hide();
  horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(rowHeight);
  setItemDelegate(new Delegate(this));
  setModel(model_);
}

// Tall enough for all rows, so the hint changes with their number and changeItems has to call
// updateGeometry then.
QSize ItemGrid::sizeHint() const { return {0, model_->rowCount() * rowHeight_}; }

QSize ItemGrid::minimumSizeHint() const { return {0, rowHeight_}; }

// The key of the current item is read before `change` runs, because afterwards its index may
// belong to another item. If that item moves from 1 to 4 in a grid of 3 columns, the current cell
// becomes row 4 / 3 = 1, column 4 % 3 = 1. Keys should be unique, as the first match wins.
void ItemGrid::changeItems(const Action& change) {
  const std::optional<int> current = itemAt(currentIndex());
  const QString currentKey = current ? keyOf(*current) : QString();
  const int rows = model_->rowCount();
  change();
  model_->refresh();
  if (model_->rowCount() != rows) updateGeometry();
  for (int item = 0; current && item < itemCount(); ++item) {
    if (keyOf(item) == currentKey) return setCurrentIndex(model_->index(item / columns_, item % columns_));
  }
}

bool ItemGrid::viewportEvent(QEvent* event) {
  // No move event follows once the pointer is outside, so the hover is cleared here.
  if (event->type() == QEvent::Leave) movePointer(std::nullopt);
  return QTableView::viewportEvent(event);
}

void ItemGrid::mousePressEvent(QMouseEvent* event) {
  const std::optional<int> item = event->button() == Qt::LeftButton ? itemHitAt(event->pos()) : std::nullopt;
  // The key is kept rather than the index, since the items may change before the button is
  // released.
  pressedKey_ = item ? std::optional(keyOf(*item)) : std::nullopt;
}

// By its second half the first may have removed the item, and another would take the click.
void ItemGrid::mouseDoubleClickEvent(QMouseEvent*) { pressedKey_.reset(); }

void ItemGrid::mouseMoveEvent(QMouseEvent* event) { movePointer(event->pos()); }

void ItemGrid::mouseReleaseEvent(QMouseEvent* event) {
  // Taken and cleared in one step, so a press activates at most once. Without a pressed item this
  // is empty, which equals no key.
  const std::optional<QString> pressed = std::exchange(pressedKey_, std::nullopt);
  const std::optional<int> item = itemHitAt(event->pos());
  if (item && keyOf(*item) == pressed) activate(*item);
}

void ItemGrid::keyPressEvent(QKeyEvent* event) {
  const QModelIndex before = currentIndex();
  const std::optional<int> item = itemAt(before);
  const bool activates =
      event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Keys activate only while the focus ring shows which item they would act on.
  if (activates && item && showsFocus(*this)) return activate(*item);
  QTableView::keyPressEvent(event);
  // Does what the disabled auto scroll would have done, but for keys only.
  if (currentIndex() != before) scrollTo(currentIndex());
}

void ItemGrid::contextMenuEvent(QContextMenuEvent* event) {
  // A menu asked for by key belongs to the current cell, wherever the pointer is.
  const bool byKey = event->reason() == QContextMenuEvent::Keyboard;
  const std::optional<int> item = itemAt(byKey ? currentIndex() : indexAt(event->pos()));
  const Menu menu = item ? menuOf(*item) : Menu();
  if (!menu.empty()) popUpMenu(this, menu, event->globalPos());
}

std::optional<int> ItemGrid::itemAt(const QModelIndex& index) const {
  // The last row may be partly filled: with 7 items in 3 columns, row 2, column 1 would be item 7,
  // which is past the end.
  const int item = index.row() * columns_ + index.column();
  return index.isValid() && item < itemCount() ? std::optional(item) : std::nullopt;
}

std::optional<int> ItemGrid::itemHitAt(const QPoint& point) const {
  const QModelIndex index = indexAt(point);
  return hitArea(visualRect(index)).contains(point) ? itemAt(index) : std::nullopt;
}

void ItemGrid::movePointer(std::optional<QPoint> to) {
  // The new position is stored before either update, then both the cell left and the cell entered
  // are repainted.
  for (const std::optional<QPoint>& point : {std::exchange(pointer_, to), to}) {
    if (point) update(indexAt(*point));
  }
}

}  // namespace fenwa::desktop
