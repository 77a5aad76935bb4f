#pragma once

#include "desktop/design/view.h"

namespace fenwa::desktop {

// Turns only while it is on screen.
View spinner(int side = 16, Color color = Theme::secondary);

// Both take the full width and show `ratio` limited to 0…1.
View progressBar(Value<double> ratio, int height = 6);
View UsageMeter(Value<double> ratio, int height = 6);

View statusDot(Value<Color> color, int side = 8);

View Chip(Text text, Value<Color> color = Theme::link);
inline View LookChip(Text text, Value<Color> color = Theme::link) {
  return Chip(std::move(text), std::move(color));
}

// The pill of a toast, which fades in while `text` is not empty and out when it becomes so. Clicks pass
// through.
View ToastView(Text text);

}  // namespace fenwa::desktop
