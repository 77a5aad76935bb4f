#include "proxy/owner_check.h"

#include <utility>

#include "platform/connection_owner.h"
#include "proxy/this_computer.h"

namespace fenwa::proxy {

OwnerCheck::OwnerCheck(uid_t user, SocketUser lookup)
    : user_(user), lookup_(lookup ? std::move(lookup) : SocketUser(platform::ConnectionUser)) {
  worker_.Go([this, &loop = Loop::Current()](const Context& ctx) { answer(ctx, loop); });
}

Task<OwnerCheck::Owner> OwnerCheck::Find(const Metadata& metadata) {
  if (metadata.Entry.Port == 0) co_return Owner::User;
  auto answer = std::make_shared<Answer>();
  questions_.Send({metadata.Transport, metadata.Source, metadata.Entry, answer});
  co_await answer->Arrived.Wait();
  if (answer->User) co_return *answer->User == user_ ? Owner::User : Owner::Other;
  // A socket of another computer is never found here.
  co_return IsThisComputer(metadata.Source.Ip) ? Owner::Gone : Owner::User;
}

void OwnerCheck::answer(const Context& ctx, Loop& loop) {
  while (auto question = questions_.Receive(ctx)) {
    const auto transport =
        question->Transport == Network::Tcp ? platform::Transport::Tcp : platform::Transport::Udp;
    const auto user = lookup_(transport, question->Source.Ip, question->Source.Port, question->Entry.Ip,
                              question->Entry.Port);
    loop.Post([into = std::move(question->Into), user] {
      into->User = user;
      into->Arrived.Set();
    });
  }
}

}  // namespace fenwa::proxy
