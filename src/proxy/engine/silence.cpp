#include "proxy/engine/silence.h"

#include <map>
#include <utility>

#include "proxy/async/loop.h"
#include "proxy/async/task_group.h"

namespace fenwa::proxy {
namespace {

constexpr int kChecks = 4;

}  // namespace

// The waits of one loop for one limit, in the order they began. Its task ticks while there are any.
struct Silence::Round {
  Duration limit;
  Silence* first = nullptr;
  Silence* last = nullptr;
  bool ticking = false;
  TaskGroup ticker;
};

// A loop's rounds, which stay in their places once made.
struct Silence::Rounds : std::map<Duration, Round> {};

Silence::Round* Silence::roundFor(Duration limit) {
  Rounds* rounds = Loop::Held<Rounds>();
  if (!rounds) return nullptr;
  Round& round = (*rounds)[limit];
  round.limit = limit;
  return &round;
}

bool Silence::await_suspend(std::coroutine_handle<> coroutine) {
  coroutine_ = coroutine;
  Round* const found = roundFor(limit_);
  if (!found) return false;  // The loop is ending, and nothing will be heard any more.
  Round& round = *found;
  round_ = &round;
  previous_ = round.last;
  (previous_ ? previous_->next_ : round.first) = this;
  round.last = this;
  if (!std::exchange(round.ticking, true)) round.ticker.Spawn(tick(round));
  return true;
}

void Silence::leave() {
  if (!round_) return;
  Round& round = *round_;
  unlink();
  // The last wait to leave takes the round's task with it.
  if (!round.first && round.ticking) {
    round.ticking = false;
    round.ticker.Cancel();
  }
}

void Silence::unlink() {
  Round& round = *std::exchange(round_, nullptr);
  (previous_ ? previous_->next_ : round.first) = next_;
  (next_ ? next_->previous_ : round.last) = previous_;
  previous_ = next_ = nullptr;
}

bool Silence::check() {
  const Traffic counted = meter_.Bytes();
  const int64_t bytes = counted.Up + counted.Down;
  quiet_ = bytes == std::exchange(seen_, bytes) ? quiet_ + 1 : 0;
  return quiet_ == kChecks;
}

Task<> Silence::tick(Round& round) {
  while (round.first) {
    co_await Sleep(round.limit / kChecks);
    WaitList done;
    for (Silence* wait = round.first; wait;) {
      Silence* const next = wait->next_;
      if (wait->check()) {
        wait->unlink();
        done.Push(wait->waiter_, wait->coroutine_);
      }
      wait = next;
    }
    Loop::Current().Wake(done);
  }
  round.ticking = false;
}

}  // namespace fenwa::proxy
