#pragma once

#include "desktop/design/view.h"

namespace fenwa::desktop {

struct FieldOptions {
  bool secure = false;
  int height = Theme::fieldHeight;
  int inset = 12;
  Action onSubmit = {};  // Return, which then does not reach the default button.
  Action onBlur = {};    // The focus has left the field.
};

// A one-line field in a box. Its control is a QLineEdit, announced by its placeholder unless it is given a
// name.
View BoxField(Text placeholder, TwoWay<QString> text, const FieldOptions& options = {});
View PlainField(Text placeholder, TwoWay<QString> text);
// The same, with an eye that reveals a secure field.
View LookTextField(Text placeholder, TwoWay<QString> text, const FieldOptions& options = {});

// Several lines of plain text in a box. Its control is a QPlainTextEdit; Tab leaves it.
View textEditor(Text placeholder, TwoWay<QString> text, int height);

}  // namespace fenwa::desktop
