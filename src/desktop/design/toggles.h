#pragma once

#include "desktop/design/view.h"

namespace fenwa::desktop {

// A switch in the brand colour. `name` is announced, not shown.
View toggleSwitch(Text name, TwoWay<bool> on);

View checkBox(Text title, TwoWay<bool> on);
// A check box before any content, all of which takes the click.
View checkRow(View content, TwoWay<bool> on);

// A title that shows and hides `content`.
View disclosure(Text title, TwoWay<bool> expanded, View content);

}  // namespace fenwa::desktop
