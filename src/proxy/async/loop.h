#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/context.h"
#include "base/result.h"
#include "base/time.h"
#include "proxy/async/descriptor.h"
#include "proxy/async/task.h"
#include "proxy/async/wait_list.h"

namespace fenwa::proxy {

// One thread that runs tasks. Whatever its tasks touch is made, used and destroyed on that thread, and so
// needs no lock; other threads get in through `Post`, `Call` and `Await` only. A task never blocks.
class Loop {
 public:
  static Result<std::unique_ptr<Loop>> Start();
  ~Loop();

  // From any thread. False, with `work` dropped, once the loop is stopping.
  bool Post(std::move_only_function<void()> work);

  // From other threads: runs `work` on the loop and waits for it. False when the loop has stopped.
  bool Call(const std::function<void()>& work);

  // From other threads: waits for the task that `start` makes, which is cancelled when `ctx` ends or the loop
  // stops. The task is gone by the time this returns, so it may refer to the caller's variables.
  template <class T>
  Result<T> Await(const Context& ctx, const std::function<Task<Result<T>>()>& start) {
    std::optional<Result<T>> result;
    Error cut = run(ctx, [&]() -> Task<> { result.emplace(co_await start()); });
    return result ? std::move(*result) : Fail(std::move(cut));
  }

  // From other threads: cancels every `Await`, runs `last` on the loop and ends the thread. Only once.
  void Stop(const std::function<void()>& last = {});

  // How many notices of the system the loop's last wait brought: how busy it is. For the loop's own tasks.
  size_t Load() const;

  // The loop of the calling thread, which must be a loop's.
  static Loop& Current();
  // Lets the coroutines of the list go on in a later turn.
  void Wake(WaitList& list);

 private:
  friend class Descriptor;
  friend class Descriptor::Awaiter;
  friend Task<> Sleep(Duration span);
  struct State;

  Loop();
  Error run(const Context& ctx, const std::function<Task<>()>& start);

  // For descriptors: each is watched under a token until it is forgotten, and its waiters with it.
  Result<uint64_t> watch(int descriptor);
  void forget(uint64_t token);
  // Also stops the system's watch, for a descriptor that stays open.
  void release(uint64_t token, int descriptor);
  Result<> holdReading(uint64_t token, int descriptor, bool held);
  // None once the token's descriptor is forgotten.
  Descriptor::Side* side(uint64_t token, bool writing);

  std::unique_ptr<State> state_;
};

Task<> Sleep(Duration span);
// Lets every other task that is ready run first.
Task<> Yield();

}  // namespace fenwa::proxy
