#pragma once

#include <vector>

#include "desktop/design/view.h"

namespace fenwa::desktop {

// Items at their natural size, wrapped onto as many rows as the width asks for.
View FlowLayout(int spacing, const Views& items);

// As many equal columns as fit, at most `maxColumns`; every cell is as tall as the tallest item.
View UniformCardGrid(int minItemWidth, int maxColumns, int spacing, const Views& items);

struct ColumnWeights {
  std::vector<double> weights;  // One for each item; items beyond the last take its width.
  std::vector<int> fixed = {};  // The widths of the columns of weight 0, by position.
  int spacing = Theme::spacing;
  int stackBelow = 0;     // Below this width the items are stacked instead.
  bool centered = false;  // Vertically; otherwise the columns align at the top.
};

View WeightedColumns(const ColumnWeights& columns, const Views& items);

// Shows `wide` while its natural width fits, and `narrow` otherwise.
View WideOrNarrow(View wide, View narrow);

}  // namespace fenwa::desktop
