#include "proxy/inbound/udp_flows.h"

#include "proxy/bytes/datagram_queue.h"
#include "proxy/engine/dispatcher.h"
#include "proxy/engine/runtime.h"

namespace fenwa::proxy {
namespace {

constexpr size_t kMaxFlows = 4096;

}  // namespace

// The client's side of one flow, known to its owner for as long as it lives.
class UdpFlows::Flow final : public PacketConn {
 public:
  Flow(UdpFlows& owner, Key key) : owner_(owner), entry_(owner.flows_.emplace(std::move(key), this).first) {}
  ~Flow() override { owner_.flows_.erase(entry_); }

  const Key& Ends() const { return entry_->first; }

  void Push(std::string_view payload) { queue_.Push(payload); }

  Task<Result<Buffer>> Receive() override {
    while (queue_.Empty()) co_await queue_.Arrival();
    co_return queue_.Pop();
  }

  Task<Result<>> Send(std::string_view datagram) override {
    owner_.reply_(Ends().first, Ends().second, datagram);
    co_return {};
  }

 private:
  UdpFlows& owner_;
  decltype(flows_)::iterator entry_;
  DatagramQueue queue_;
};

UdpFlows::UdpFlows(Runtime& runtime, std::string inbound, Reply reply, std::optional<Endpoint> entry)
    : runtime_(runtime), inbound_(std::move(inbound)), reply_(std::move(reply)), entry_(entry) {}

void UdpFlows::Deliver(const Endpoint& source, const Address& destination, std::string_view payload) {
  probe_.first = source;
  probe_.second = destination;
  if (const auto known = flows_.find(probe_); known != flows_.end()) return known->second->Push(payload);
  if (flows_.size() == kMaxFlows) return;
  auto flow = std::make_unique<Flow>(*this, probe_);
  flow->Push(payload);
  tasks_.Spawn(serve(std::move(flow)));
}

Task<> UdpFlows::serve(std::unique_ptr<Flow> flow) {
  const auto& [source, destination] = flow->Ends();
  Metadata metadata{.Inbound = inbound_,
                    .Transport = Network::Udp,
                    .Source = source,
                    .Entry = entry_.value_or(Endpoint{destination.Ip, destination.Port}),
                    .Destination = destination};
  co_await runtime_.Dispatch->ServePackets(*flow, std::move(metadata));
}

}  // namespace fenwa::proxy
