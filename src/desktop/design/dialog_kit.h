#pragma once

#include "desktop/design/view.h"

namespace fenwa::desktop {

// The pieces of a dialog. Their buttons, named "close", "cancel" and "confirm", act on the dialog they are
// in.

View DialogTitle(Text text, Value<bool> closable = true);
View ShopDialogHeader(Text title, Value<bool> closable = true);
View ShopDialogTitle(Text text);
View ShopDialogBody(Text text, int bottom);
View ShopFieldLabel(Text text);
// Cancel and confirm, both disabled while `busy`.
View ShopDialogButtons(Text confirm, Value<bool> busy, Action action);

// A form of sections, each a card of rows under an optional header. It scrolls in the height it is given
// only when `scrolls` is set.
View groupedForm(bool scrolls, const Views& sections);
View formSection(Text header, const Views& rows, Text footer = {});
// A title, which also names the control, and the control at the trailing edge.
View formRow(Text title, View control);
// A row with a field; `named` refers to the field.
View formField(Text title, Text placeholder, TwoWay<QString> text, bool secure = false);
// Any other content, with the insets of a row.
View formContent(View content);

}  // namespace fenwa::desktop
