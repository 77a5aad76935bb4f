/*
 * Provides the window and the input helpers that the design tests share. The constructor installs
 * the design and a fixed language before a test shows its views. The helpers that change something
 * settle afterwards, because bindings and layouts are applied later.
 */
#pragma once

#include <QAbstractButton>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/design/design.h"
#include "desktop/design/style.h"
#include "support/desktop/events.h"

namespace fenwa::desktop {

using testing::Settle;

// A window to put views in.
class DesignTest : public ::testing::Test {
 protected:
  DesignTest() {
    installDesign();
    L::apply("zh-Hans");
  }

  void show(const Views& views, QSize size = {400, 300}) {
    column(&window, views);
    window.setFixedSize(size);
    window.show();
    window.activateWindow();
    Settle();
  }

  void resize(int width) {
    window.setFixedWidth(width);
    Settle();
  }

  // Gives null for an unknown name or another widget type.
  template <class Widget = QWidget>
  Widget* find(const char* name) {
    return window.findChild<Widget*>(name);
  }

  QRect frame(const char* name) { return {find(name)->mapTo(&window, QPoint()), find(name)->size()}; }

  // A null point means the widget's centre.
  void click(const char* name, QPoint at = {}) {
    QTest::mouseClick(find(name), Qt::LeftButton, {}, at);
    Settle();
  }

  void press(Qt::Key key) {
    QTest::keyClick(window.focusWidget() ? window.focusWidget() : &window, key);
    Settle();
  }

  // Coordinates are image pixels, which match widget coordinates at scale 1.
  QColor pixel(int x, int y) { return window.grab().toImage().pixelColor(x, y); }

  QWidget window;
};

}  // namespace fenwa::desktop
