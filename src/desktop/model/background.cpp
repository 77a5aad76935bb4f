/*
 * Starts the work as a task and queues its wake-up to the thread of `mailbox_`, where the waiter
 * is woken.
 */
#include "desktop/model/background.h"

namespace fenwa::desktop {

Task<> Background::perform(std::function<void(const Context&)> work) {
  return waits_.until([&](Waits::Wake wake) {
    tasks_.Go([this, work, wake](const Context& ctx) {
      work(ctx);
      QMetaObject::invokeMethod(&mailbox_, wake, Qt::QueuedConnection);
    });
  });
}

}  // namespace fenwa::desktop
