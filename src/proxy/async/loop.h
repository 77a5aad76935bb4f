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

  // How many notices of the system the loop's last wait brought: how busy it is. From any thread, which may
  // see a figure a turn old.
  size_t NoticesOfLastWait() const;

  // The loop of the calling thread, which must be a loop's.
  static Loop& Current();

  // What the calling thread's loop holds of its own for the code above it (its pools, registries, watches and
  // sockets), one of each type: made when first asked for and freed on the loop's thread when it ends, after
  // the last of its work, the last made first. None on a thread that is not a loop's, nor while the loop
  // frees them: whoever asks then does without, as such a thread does.
  template <class Part>
  static Part* Held() {
    static const size_t index = newPartIndex();
    Loop* loop = ofThisThread();
    if (!loop) return nullptr;
    if (void* held = loop->part(index)) return static_cast<Part*>(held);
    if (loop->partsFreed()) return nullptr;
    auto made = std::make_unique<Part>();
    loop->keep(index, made.get(), [](void* part) { delete static_cast<Part*>(part); });
    return made.release();
  }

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

  static size_t newPartIndex();
  static Loop* ofThisThread();
  void* part(size_t index) const;
  bool partsFreed() const;
  void keep(size_t index, void* part, void (*free)(void*));

  std::unique_ptr<State> state_;
};

Task<> Sleep(Duration span);
// Lets every other task that is ready run first.
Task<> Yield();

}  // namespace fenwa::proxy
