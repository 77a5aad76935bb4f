#include "proxy/async/descriptor.h"

#include <sys/socket.h>

#include "proxy/async/loop.h"

namespace fenwa::proxy {

void Descriptor::Awaiter::await_suspend(std::coroutine_handle<> coroutine) {
  if (yielding_) {
    WaitList self;
    self.Push(waiter_, coroutine);
    return loop_.Wake(self);
  }
  Side& side = *loop_.side(token_, writing_);
  side.Waiting.Push(waiter_, coroutine);
  if (side.Ready) loop_.Wake(side.Waiting);
}

void Descriptor::Awaiter::await_resume() {
  if (yielding_) return;
  // The descriptor may be gone by the time its waiter runs.
  if (Side* side = loop_.side(token_, writing_)) side->Ready = side->Ended;
}

Result<Descriptor> Descriptor::Watch(UniqueFd fd) {
  Loop& loop = Loop::Current();
  const auto token = loop.watch(fd.Get());
  if (!token) return Fail(token.error());
  return Descriptor(std::move(fd), &loop, *token);
}

// A socket that the loop cannot watch is of no use to it: it is ended, so that the waiter's next call finds
// it so rather than waiting on and on, and the wait only gives the others a turn.
Descriptor::Awaiter Descriptor::watchHere(bool writing) {
  if (Adopt()) return {*loop_, token_, writing};
  ::shutdown(fd_.Get(), SHUT_RDWR);
  return {Loop::Current(), 0, writing, true};
}

Result<> Descriptor::HoldReading(bool held) {
  if (!loop_) {
    if (auto adopted = Adopt(); !adopted) return adopted;
  }
  return loop_->holdReading(token_, fd_.Get(), held);
}

void Descriptor::Release() {
  if (!loop_) return;
  loop_->release(token_, fd_.Get());
  loop_ = nullptr;
}

// Watching looks at the descriptor's state at once, so what came meanwhile is noticed.
Result<> Descriptor::Adopt() {
  Loop& loop = Loop::Current();
  const auto token = loop.watch(fd_.Get());
  if (!token) return Fail(token.error());
  loop_ = &loop;
  token_ = *token;
  return {};
}

Descriptor::~Descriptor() {
  if (fd_ && loop_) loop_->forget(token_);
}

}  // namespace fenwa::proxy
