#include "proxy/engine/process_finder.h"

#include "platform/connection_owner.h"

namespace fenwa::proxy {

ProcessFinder::ProcessFinder() {
  worker_.Go([this, &loop = Loop::Current()](const Context& ctx) { answer(ctx, loop); });
}

Task<std::string> ProcessFinder::Find(Network network, Endpoint socket, Endpoint peer) {
  answered_.Reset();
  questions_.Send({network, socket, peer});
  co_await answered_.Wait();
  co_return std::move(path_);
}

void ProcessFinder::answer(const Context& ctx, Loop& loop) {
  while (const auto question = questions_.Receive(ctx)) {
    const auto transport =
        question->network == Network::Tcp ? platform::Transport::Tcp : platform::Transport::Udp;
    loop.Post([this, path = platform::ConnectionOwner(transport, question->socket.Ip, question->socket.Port,
                                                      question->peer.Ip, question->peer.Port)] {
      path_ = path;
      answered_.Set();
    });
  }
}

}  // namespace fenwa::proxy
