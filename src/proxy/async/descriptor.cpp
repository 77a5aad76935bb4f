#include "proxy/async/descriptor.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/basic_stream_descriptor.hpp>

#include "proxy/async/loop.h"

namespace fenwa::proxy {
namespace {

using Watched = boost::asio::posix::basic_stream_descriptor<boost::asio::io_context::executor_type>;

}  // namespace

// Shared with the reactor's handlers, which may run after the descriptor is gone.
struct Descriptor::State : std::enable_shared_from_this<State> {
  struct Side {
    WaitList waiting;
    bool armed = false;  // Stays set when a waiting task is cancelled, so the next wait costs nothing.
  };

  WaitList::Awaiter wait(Side& side, Watched::wait_type readiness) {
    if (!std::exchange(side.armed, true)) {
      watched.async_wait(readiness, [self = shared_from_this(), &side](boost::system::error_code) {
        side.armed = false;
        if (self->watched.is_open()) side.waiting.ResumeAll();
      });
    }
    return side.waiting.Wait();
  }

  Watched watched{Loop::Current().Reactor()};
  Side reading;
  Side writing;
};

Result<Descriptor> Descriptor::Watch(UniqueFd fd) {
  auto state = std::make_shared<State>();
  boost::system::error_code error;
  state->watched.assign(fd.Get(), error);
  if (error) return Fail(error.message());
  fd.Release();
  return Descriptor(std::move(state));
}

Descriptor::~Descriptor() {
  boost::system::error_code ignored;
  if (state_) state_->watched.close(ignored);
}

int Descriptor::Get() const { return state_->watched.native_handle(); }
WaitList::Awaiter Descriptor::Readable() { return state_->wait(state_->reading, Watched::wait_read); }
WaitList::Awaiter Descriptor::Writable() { return state_->wait(state_->writing, Watched::wait_write); }

}  // namespace fenwa::proxy
