#pragma once

#include <functional>
#include <map>
#include <memory>

#include "desktop/client/task.h"

namespace fenwa::desktop {

// The coroutines that wait on behalf of one owner. Each is resumed exactly once: by its own wake-up call, or
// with Dropped when the owner gives them all up or ends. Main thread only.
class Waits {
 public:
  using Wake = std::function<void()>;

  Waits() = default;
  Waits(const Waits&) = delete;
  ~Waits() { dropAll(); }

  // Hands `start` the function that ends the wait, which it must call later, not at once. Calling that after
  // the wait was dropped does nothing.
  Task<> until(std::function<void(Wake)> start);

  void dropAll();
  bool isEmpty() const { return waits_.empty(); }

 private:
  struct Wait;

  std::map<quint64, std::shared_ptr<Wait>> waits_;
  quint64 lastId_ = 0;
};

}  // namespace fenwa::desktop
