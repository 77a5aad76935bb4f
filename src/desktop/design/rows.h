#pragma once

#include "desktop/design/choices.h"
#include "desktop/design/view.h"

namespace fenwa::desktop {

View SectionHeading(Text text);

View LookRowIcon(const QString& icon, Value<Color> color = Theme::link);
// The whole row is a button. An empty `sub` leaves the title alone.
View LookRow(const QString& icon, Text title, Text sub, Action action, bool muted = false);
// For these two, `named` refers to the switch and the picker.
View LookSwitchRow(const QString& icon, Text title, Text sub, TwoWay<bool> on, Value<bool> enabled = true);
View LookPickerRow(const QString& icon, Text title, Value<Options> options, TwoWay<QString> selection);

// The value is selectable and gives way in its middle.
View KeyValueRow(Text key, Text value, Value<Color> color = Theme::text, bool bold = false, double size = 13);

// A card that says why there is nothing to show. It has a button only with both a title and an action.
View EmptyCard(const QString& icon, Text title, Text text, Text action = {}, Action onAction = {});
View LookEmpty(const QString& icon, Text title, Text text, Text action = {}, Action onAction = {});

}  // namespace fenwa::desktop
