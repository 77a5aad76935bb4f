#include "proxy/async/loop_pool.h"

#include "proxy/async/task_group.h"

namespace fenwa::proxy {
namespace detail {

// What the loop that hands work over shares with the one that runs it.
struct Handover {
  explicit Handover(Loop& home) : Home(home) {}

  Loop& Home;
  // Touched on the home loop only.
  bool Over = false;
  bool Finished = false;
  bool CallerGone = false;
  WaitList Waiting;
  // Touched on the other loop only: the work's coroutine while it runs.
  std::coroutine_handle<> Away;
};

}  // namespace detail

namespace {

using detail::Handover;

// Tells the home loop that the work is over once it is destroyed, wherever and however that happens.
class EndNotice {
 public:
  explicit EndNotice(std::shared_ptr<Handover> handover) : handover_(std::move(handover)) {}
  EndNotice(EndNotice&&) = default;
  EndNotice& operator=(EndNotice&&) = delete;
  ~EndNotice() {
    if (!handover_) return;
    handover_->Away = {};
    handover_->Home.Post([handover = handover_, finished = Finished] {
      handover->Over = true;
      handover->Finished = finished;
      Loop::Current().Wake(handover->Waiting);
    });
  }

  Handover& operator*() const { return *handover_; }

  bool Finished = false;

 private:
  std::shared_ptr<Handover> handover_;
};

// The work that a loop of a pool has been handed, which ends with the loop.
struct HandedOver {
  TaskGroup Work;
};

Task<> away(EndNotice notice, Task<> work) {
  co_await work;
  notice.Finished = true;
}

void start(EndNotice notice, Task<> work) {
  HandedOver* handed = Loop::Held<HandedOver>();
  if (!handed) return;  // The loop is ending.
  Handover& handover = *notice;
  handover.Away = handed->Work.Spawn(away(std::move(notice), std::move(work)));
}

}  // namespace

Result<std::unique_ptr<LoopPool>> LoopPool::Start(size_t count, size_t busyTurnNotices) {
  auto pool = std::make_unique<LoopPool>();
  pool->busyTurnNotices_ = busyTurnNotices;
  while (pool->loops_.size() < count) {
    auto loop = Loop::Start();
    if (!loop) return Fail(loop.error());
    pool->loops_.push_back(std::move(*loop));
  }
  return pool;
}

// Work that wakes a loop from its sleep costs that loop a wake for each piece, where one that is awake takes
// several in a turn: so the first loop that is not busy itself takes the work, and the others sleep on. Only
// once all are busy does it go round them.
Loop& LoopPool::Next() {
  for (const auto& loop : loops_) {
    if (loop->NoticesOfLastWait() < busyTurnNotices_) return *loop;
  }
  return *loops_[next_++ % loops_.size()];
}

bool LoopPool::CallerIsBusy() const { return Loop::Current().NoticesOfLastWait() >= busyTurnNotices_; }

void LoopPool::Stop() {
  for (const auto& loop : loops_) {
    loop->Stop([] {
      if (HandedOver* handed = Loop::Held<HandedOver>()) handed->Work.Cancel();
    });
  }
}

void WayBack::Tell(std::move_only_function<void()> news) const {
  handover_->Home.Post([handover = handover_, news = std::move(news)]() mutable {
    if (!handover->CallerGone) news();
  });
}

namespace detail {

Handing::Handing(Loop& there) : there_(there), handover_(std::make_shared<Handover>(Loop::Current())) {}

void Handing::Start(Task<> work) {
  const bool posted = there_.Post([notice = EndNotice(handover_), work = std::move(work)]() mutable {
    start(std::move(notice), std::move(work));
  });
  // Then the notice has told the home loop already, in a later turn.
  if (!posted) handover_->Over = true;
}

Handing::~Handing() {
  handover_->CallerGone = true;
  if (handover_->Over) return;
  there_.Post([handover = handover_] {
    if (handover->Away) handover->Away.destroy();
  });
}

bool Handing::await_ready() const { return handover_->Over; }

void Handing::await_suspend(std::coroutine_handle<> caller) { handover_->Waiting.Push(waiter_, caller); }

bool Handing::Finished() const { return handover_->Finished; }

}  // namespace detail
}  // namespace fenwa::proxy
