#pragma once

#include <vector>

#include "desktop/design/view.h"

namespace fenwa::desktop {

struct Option {
  QString value;
  Text title;
};

using Options = std::vector<Option>;

// As a segment width: each is as wide as its title.
inline constexpr int kTitleWidth = -1;

// Segments of `segmentWidth`, or sharing the full width when it is 0. Choosing the selected one does nothing.
// Each segment is named "segment-" and its value.
View Segmented(const Options& options, TwoWay<QString> selection, int segmentWidth = 0);

// A field that opens a menu of the options.
View LookSelect(Value<Options> options, TwoWay<QString> selection);

// A small button, as wide as its choice, that opens a menu of the options. Choosing the selected one does
// nothing.
View menuPicker(Value<Options> options, TwoWay<QString> selection);

}  // namespace fenwa::desktop
