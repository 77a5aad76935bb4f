#pragma once

#include <QAbstractButton>

#include "desktop/design/view.h"

namespace fenwa::desktop {

// The base of everything that can be clicked. It takes the focus from Tab but not from a click, answers Space
// and Return, and never changes its own checked state.
class Pressable : public QAbstractButton {
 public:
  explicit Pressable(Action action);

  // `lit` is drawn while the pointer is over the control or it is pressed.
  void setSurfaces(const Surface& normal, const Surface& lit);
  void setTitle(const QString& title);
  void showChecked(Value<bool> checked);

  QSize sizeHint() const override { return QWidget::sizeHint(); }

 protected:
  bool isLit() const { return isEnabled() && (underMouse() || isDown()); }
  void paintSurface(QPainter& painter) const;
  // Repaints, and asks for a new size, whenever `value` changes, after storing it in `member`.
  template <class Source, class T>
  void track(Source value, T& member) {
    follow(this, std::move(value), [this, &member](const T& now) {
      member = now;
      updateGeometry();
      update();
    });
  }

  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void nextCheckState() override {}

 private:
  Surface normal_;
  Surface lit_;
};

// Any content as a button, announced by the labels in it. Without `lit` it does not react to the pointer.
View pressable(View content, Action action, Value<Surface> normal = Surface{},
               Value<Surface> lit = Surface{});

// A full-width button that lights up under the pointer.
View LookHoverButton(View content, Action action);

// One of several tiles to choose from.
View SelectTile(Value<bool> selected, int minWidth, View content, Action action);

}  // namespace fenwa::desktop
