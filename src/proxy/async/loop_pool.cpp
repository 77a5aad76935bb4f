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
  WaitList Waiting;
  // Touched on the other loop only: the work's coroutine while it runs.
  std::coroutine_handle<> Away;
};

}  // namespace detail

namespace {

using detail::Handover;

// Tells the home loop that the work is over once it is destroyed, wherever and however that happens.
class Ticket {
 public:
  explicit Ticket(std::shared_ptr<Handover> handover) : handover_(std::move(handover)) {}
  Ticket(Ticket&&) = default;
  Ticket& operator=(Ticket&&) = delete;
  ~Ticket() {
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

// The work of the pool's loop whose thread this is.
thread_local TaskGroup handedOver;

Task<> away(Ticket ticket, Task<> work) {
  co_await work;
  ticket.Finished = true;
}

void start(Ticket ticket, Task<> work) {
  Handover& handover = *ticket;
  handover.Away = handedOver.Spawn(away(std::move(ticket), std::move(work)));
}

}  // namespace

Result<std::unique_ptr<LoopPool>> LoopPool::Start(size_t count, size_t busyLoop) {
  auto pool = std::make_unique<LoopPool>();
  pool->busyLoop_ = busyLoop;
  while (pool->loops_.size() < count) {
    auto loop = Loop::Start();
    if (!loop) return Fail(loop.error());
    pool->loops_.push_back(std::move(*loop));
  }
  return pool;
}

bool LoopPool::CallerIsBusy() const { return Loop::Current().Load() >= busyLoop_; }

void LoopPool::Stop() {
  for (const auto& loop : loops_) {
    loop->Stop([] { handedOver.Cancel(); });
  }
}

RunOn::RunOn(Loop& there, Task<> work)
    : there_(there), handover_(std::make_shared<Handover>(Loop::Current())) {
  const bool posted = there.Post([ticket = Ticket(handover_), work = std::move(work)]() mutable {
    start(std::move(ticket), std::move(work));
  });
  // Then the ticket has told the home loop already, in a later turn.
  if (!posted) handover_->Over = true;
}

RunOn::~RunOn() {
  if (handover_->Over) return;
  there_.Post([handover = handover_] {
    if (handover->Away) handover->Away.destroy();
  });
}

bool RunOn::await_ready() const { return handover_->Over; }

void RunOn::await_suspend(std::coroutine_handle<> caller) { handover_->Waiting.Push(waiter_, caller); }

bool RunOn::await_resume() const { return handover_->Finished; }

}  // namespace fenwa::proxy
