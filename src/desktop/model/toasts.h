#pragma once

#include <QProperty>
#include <QString>

#include "desktop/model/scheduler.h"

namespace fenwa::desktop {

// The one short message at the bottom of the window. A new one replaces it at once.
class Toasts {
 public:
  explicit Toasts(Scheduler& scheduler) : hide_(scheduler) {}

  // Empty while there is none.
  const QString& text() const { return text_.value(); }

  void show(const QString& text);

  // Stays until it is replaced or unpinned.
  void pin(const QString& text);
  void unpin();

 private:
  QProperty<QString> text_;
  Timer hide_;
};

}  // namespace fenwa::desktop
