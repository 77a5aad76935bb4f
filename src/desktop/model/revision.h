#pragma once

#include <QProperty>

namespace fenwa::desktop {

// Makes state that lives outside any property observable: a binding that has called read() is evaluated again
// after each advance().
class Revision {
 public:
  void read() const { count_.value(); }
  void advance() { count_ = count_.valueBypassingBindings() + 1; }

 private:
  QProperty<quint64> count_{0};
};

}  // namespace fenwa::desktop
