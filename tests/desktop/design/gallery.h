/*
 * Builds a page of sample controls whose values are properties of the widget itself, so controls
 * bound to the same one change together.
 */
#pragma once

#include "desktop/design/design.h"

namespace fenwa::desktop {

// One of every control.
class Gallery : public QWidget {
 public:
  Gallery();

 private:
  View buttons();
  View fields();
  View rows();
  View pictures();
  View dialog();

  QProperty<QString> text_;
  QProperty<QString> password_{"secret"};
  QProperty<QString> mode_{"rule"};
  QProperty<bool> on_{true};
  QProperty<bool> off_{false};
  Options modes_{{"rule", "规则"_t}, {"global", "全局"_t}};
};

}  // namespace fenwa::desktop
