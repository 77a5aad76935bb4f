#pragma once

#include <QObject>

class QAbstractButton;

namespace fenwa::desktop {

// The keyboard conventions of every window: Tab goes through the controls in reading order however late they
// were built, and a Return that no control wants presses the default button.
class Keyboard : public QObject {
 public:
  // Watches the events of the whole application.
  explicit Keyboard(QObject* application);

  // True from a press of Tab or an arrow key until the next click.
  static bool isSteering();
  static void makeDefault(QAbstractButton* button);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace fenwa::desktop
