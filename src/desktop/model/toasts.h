#pragma once

#include <QProperty>
#include <QString>

#include "desktop/i18n/text.h"
#include "desktop/model/scheduler.h"

namespace fenwa::desktop {

// The one short message at the bottom of the window. A new one replaces it at once.
class Toasts {
 public:
  explicit Toasts(Scheduler& scheduler) : hide_(scheduler) {}

  // Empty while there is none. A source text given as such follows the language while it is shown.
  QString text() const { return text_.value().str(); }

  void show(const Text& text);

  // Stays until it is replaced or unpinned.
  void pin(const Text& text);
  void unpin();

 private:
  QProperty<Text> text_;
  Timer hide_;
};

}  // namespace fenwa::desktop
