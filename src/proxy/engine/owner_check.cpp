/*
 * Sends questions about a socket's user to one worker thread and posts the answers back to the
 * loop. The placement and its question share an `Answer`, so either may go first; the worker only
 * passes the pointer on, which is why the `Answer` needs no lock.
 */
#include "proxy/engine/owner_check.h"

#include <utility>

#include "platform/connection_owner.h"
#include "proxy/engine/this_computer.h"

namespace fenwa::proxy {

Placement::~Placement() {
  // The answer may come after the connection has ended.
  if (answer_) {
    // A question still waiting holds the `Answer` too, so the claim would otherwise last until the
    // lookup is done.
    answer_->Claim.reset();
    // Keeps a late answer from reaching a stream that may be gone.
    answer_->Charged = nullptr;
  }
}

void Placement::Charge(Stream& client) const {
  if (!Counted()) return;
  client.ChargeTo(&BuffersOf(Clients::OtherUsers));
  answer_->Charged = &client;
}

Task<OwnerCheck::Owner> Placement::Find() const {
  using enum OwnerCheck::Owner;
  if (!answer_) co_return User;
  co_await answer_->Arrived.Wait();
  if (answer_->Ours) co_return *answer_->Ours ? User : Other;
  // A socket of another computer is never found here.
  co_return IsThisComputer(source_) ? Gone : User;
}

OwnerCheck::OwnerCheck(uid_t user, SocketUser lookup)
    : user_(user), lookup_(lookup ? std::move(lookup) : SocketUser(platform::ConnectionUser)) {
  // The loop is taken here, on the constructing thread, because the worker has to post to it.
  worker_.Go([this, &loop = Loop::Current()](const Context& ctx) { answer(ctx, loop); });
}

Task<OwnerCheck::Owner> OwnerCheck::Find(const Metadata& metadata) {
  const Placement placement = Place(metadata, false);
  co_return co_await placement.Find();
}

Placement OwnerCheck::Place(const Metadata& metadata, bool counted) {
  // Without an entry port nothing is asked: the empty placement counts nowhere and its `Find`
  // answers `User`.
  if (metadata.Entry.Port == 0) return {};
  Placement placement(std::make_shared<Answer>(), metadata.Source.Ip);
  if (counted) {
    placement.answer_->Claim = DescriptorClaim::Take(Clients::OtherUsers, DescriptorClaim::kConnection);
    placement.uncounted_ = !placement.answer_->Claim;
  }
  questions_.Send({metadata.Transport, metadata.Source, metadata.Entry, placement.answer_});
  return placement;
}

void OwnerCheck::answer(const Context& ctx, Loop& loop) {
  while (auto question = questions_.Receive(ctx)) {
    const auto transport =
        question->Transport == Network::Tcp ? platform::Transport::Tcp : platform::Transport::Udp;
    const auto user = lookup_(transport, question->Source.Ip, question->Source.Port, question->Entry.Ip,
                              question->Entry.Port);
    std::optional<bool> ours;
    if (user) ours = *user == user_;
    loop.Post([into = std::move(question->Into), ours] {
      into->Ours = ours;
      // With `user_` 501, a lookup of 501 gives the claim back, while 0 or no user at all leaves
      // it in place.
      if (ours.value_or(false)) {
        into->Claim.reset();
        if (into->Charged) into->Charged->ChargeTo(nullptr);
      }
      // Set last, so that whoever waits finds `Ours` filled in.
      into->Arrived.Set();
    });
  }
}

}  // namespace fenwa::proxy
