#include "proxy/owner_check.h"

#include "platform/connection_owner.h"

namespace fenwa::proxy {

OwnerCheck::OwnerCheck(uid_t user) : user_(user) {
  worker_.Go([this, &loop = Loop::Current()](const Context& ctx) { answer(ctx, loop); });
}

Task<bool> OwnerCheck::IsOthers(const Metadata& metadata) {
  if (metadata.Entry.Port == 0) co_return false;
  auto answer = std::make_shared<Answer>();
  questions_.Send({metadata.Transport, metadata.Source, metadata.Entry, answer});
  co_await answer->Arrived.Wait();
  co_return answer->User && *answer->User != user_;
}

void OwnerCheck::answer(const Context& ctx, Loop& loop) {
  while (auto question = questions_.Receive(ctx)) {
    const auto transport =
        question->Transport == Network::Tcp ? platform::Transport::Tcp : platform::Transport::Udp;
    const auto user = platform::ConnectionUser(transport, question->Source.Ip, question->Source.Port,
                                               question->Entry.Ip, question->Entry.Port);
    loop.Post([into = std::move(question->Into), user] {
      into->User = user;
      into->Arrived.Set();
    });
  }
}

}  // namespace fenwa::proxy
