#pragma once

#include <QWidget>

namespace fenwa::desktop {

// What the shared views need of the application. They find it among their ancestors when they are clicked, so
// the design system knows no model. The root view of a window implements it.
class ViewHost {
 public:
  virtual ~ViewHost() = default;

  virtual void back() = 0;
  virtual void openSupport() = 0;
};

// The frame around one dialog.
class DialogHost {
 public:
  virtual ~DialogHost() = default;

  // Closes this dialog, locked or not. Does nothing when another has taken its place.
  virtual void closeDialog() = 0;
};

// The nearest of `widget` and its ancestors that is a `Host`, if any.
template <class Host>
Host* enclosing(QWidget* widget) {
  for (; widget; widget = widget->parentWidget()) {
    if (auto* host = dynamic_cast<Host*>(widget)) return host;
  }
  return nullptr;
}

// Closes the dialog that `widget` is in, and never any other.
inline void closeDialog(QWidget* widget) {
  if (auto* host = enclosing<DialogHost>(widget)) host->closeDialog();
}

}  // namespace fenwa::desktop
