#include "support/desktop/events.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include "support/expect.h"

namespace fenwa::testing {

void Settle() {
  // A pass that only deletes objects reports no work, yet may close a socket that the next one must see.
  constexpr int kIdlePasses = 3;
  // An animation on a slow machine may never leave the loop idle.
  constexpr int kMostPasses = 2000;
  for (int pass = 0, idle = 0; idle < kIdlePasses && pass < kMostPasses; ++pass) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    idle = QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents) ? 0 : idle + 1;
  }
}

bool SettleUntil(const std::function<bool()>& condition) {
  return Eventually(
      [&] {
        Settle();
        return condition();
      },
      60s);
}

}  // namespace fenwa::testing
