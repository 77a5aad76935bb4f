#pragma once

#include <coroutine>

namespace fenwa::proxy {

// A coroutine's place in a `WaitList`. It lives in the coroutine's frame and leaves the list when it is
// destroyed, which is what makes destroying a waiting task safe.
class Waiter {
 public:
  Waiter() = default;
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;
  ~Waiter() { leave(); }

 private:
  friend class WaitList;

  void leave() {
    previous_->next_ = next_;
    next_->previous_ = previous_;
    previous_ = next_ = this;
  }

  Waiter* previous_ = this;
  Waiter* next_ = this;
  std::coroutine_handle<> coroutine_;
};

// Suspended coroutines in the order of their arrival. Those left in a destroyed list are never resumed.
class WaitList {
 public:
  class Awaiter : public std::suspend_always {
   public:
    explicit Awaiter(WaitList& list) : list_(list) {}
    void await_suspend(std::coroutine_handle<> coroutine) { list_.Push(waiter_, coroutine); }

   private:
    WaitList& list_;
    Waiter waiter_;
  };

  Awaiter Wait() { return Awaiter(*this); }
  bool Empty() const { return head_.next_ == &head_; }

  void Push(Waiter& waiter, std::coroutine_handle<> coroutine) {
    waiter.coroutine_ = coroutine;
    waiter.previous_ = head_.previous_;
    waiter.next_ = &head_;
    head_.previous_->next_ = &waiter;
    head_.previous_ = &waiter;
  }

  std::coroutine_handle<> Pop() {
    Waiter& first = *head_.next_;
    first.leave();
    return first.coroutine_;
  }

  void MoveTo(WaitList& other) {
    while (!Empty()) {
      Waiter& first = *head_.next_;
      other.Push(first, Pop());
    }
  }

  // Resumes those that wait now. For the loop's own handlers only: tasks use `Loop::Wake`.
  void ResumeAll() {
    WaitList batch;
    MoveTo(batch);
    while (!batch.Empty()) batch.Pop().resume();
  }

 private:
  Waiter head_;
};

}  // namespace fenwa::proxy
