#pragma once

#include <QTableView>
#include <QTest>

#include "support/desktop/events.h"

// The cells of an ItemGrid, counted row by row.
namespace fenwa::testing {

inline QModelIndex CellIndex(const QTableView* grid, int item) {
  const int columns = grid->model()->columnCount();
  return grid->model()->index(item / columns, item % columns);
}

// What each says to a screen reader.
inline QStringList Cells(const QTableView* grid) {
  Settle();
  QStringList cells;
  while (CellIndex(grid, static_cast<int>(cells.size())).data().isValid()) {
    cells += CellIndex(grid, static_cast<int>(cells.size())).data().toString();
  }
  return cells;
}

// A point near the trailing edge of a cell, where its mark or its button is.
inline QPoint CellControl(const QTableView* grid, int item) {
  const QRect cell = grid->visualRect(CellIndex(grid, item));
  return {cell.right() - 28, cell.center().y()};
}

inline void ClickCell(QTableView* grid, int item) {
  grid->scrollTo(CellIndex(grid, item));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellControl(grid, item));
  Settle();
}

}  // namespace fenwa::testing
