#pragma once

#include <memory>

#include "base/result.h"
#include "base/unique_fd.h"
#include "proxy/async/wait_list.h"

namespace fenwa::proxy {

// A non-blocking file descriptor that the current loop watches. Tasks wait for readiness and then make the
// system call themselves, so no buffer is tied up while nothing happens. Readiness is level-triggered and may
// be spurious; a wait always gives the other tasks a turn.
class Descriptor {
 public:
  static Result<Descriptor> Watch(UniqueFd fd);
  Descriptor(Descriptor&&) = default;
  ~Descriptor();

  int Get() const;
  WaitList::Awaiter Readable();
  WaitList::Awaiter Writable();

 private:
  struct State;

  explicit Descriptor(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
};

}  // namespace fenwa::proxy
