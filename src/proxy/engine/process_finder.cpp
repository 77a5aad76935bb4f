/*
 * Passes a list of sockets to a worker thread and brings the programs' paths back through the
 * loop. There is one `answer_` and one event, so a second `Find` must not start before the first
 * has returned.
 */
#include "proxy/engine/process_finder.h"

#include <time.h>

#include "platform/connection_owner.h"

namespace fenwa::proxy {

ProcessFinder::ProcessFinder() {
  worker_.Go([this, &loop = Loop::Current()](const Context& ctx) { answer(ctx, loop); });
}

namespace {

// Counts the calling thread's processor time, not time spent waiting, so both readings must come
// from the worker.
Duration threadTime() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

Task<ProcessFinder::Answer> ProcessFinder::Find(std::vector<Socket> sockets) {
  // Still set from the previous question, the event would let `Find` return at once with an answer
  // already moved away.
  answered_.Reset();
  questions_.Send(std::move(sockets));
  co_await answered_.Wait();
  co_return std::move(answer_);
}

void ProcessFinder::answer(const Context& ctx, Loop& loop) {
  while (const auto question = questions_.Receive(ctx)) {
    std::vector<platform::SocketEnds> sockets;
    sockets.reserve(question->size());
    for (const Socket& socket : *question) {
      sockets.push_back(
          {socket.Transport == Network::Tcp ? platform::Transport::Tcp : platform::Transport::Udp,
           socket.Own.Ip, socket.Own.Port, socket.Peer.Ip, socket.Peer.Port});
    }
    const Duration start = threadTime();
    Answer found{platform::ConnectionOwners(sockets), {}};
    found.Spent = threadTime() - start;
    loop.Post([this, found = std::move(found)]() mutable {
      answer_ = std::move(found);
      answered_.Set();
    });
  }
}

}  // namespace fenwa::proxy
