#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <QObject>

#include "base/tasks.h"
#include "desktop/client/waits.h"

namespace fenwa::desktop {

// Runs work that blocks (files, other programs) off the main thread. Its end cancels the work's context,
// waits for the work, and ends whoever awaits it with Dropped.
class Background {
 public:
  // `work` takes a `const Context&`, captures values only and does not throw.
  template <class Work, class T = std::invoke_result_t<Work, const Context&>>
  Task<T> run(Work work) {
    const auto result = std::make_shared<std::optional<T>>();
    auto done = perform([work = std::move(work), result](const Context& ctx) { result->emplace(work(ctx)); });
    co_await done;
    co_return std::move(**result);
  }

 private:
  Task<> perform(std::function<void(const Context&)> work);

  QObject mailbox_;
  Waits waits_;
  Tasks tasks_;
};

}  // namespace fenwa::desktop
