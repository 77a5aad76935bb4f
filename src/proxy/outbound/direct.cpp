#include "proxy/outbound/network_dial.h"
#include "proxy/outbound/types.h"

namespace fenwa::proxy {
namespace {

class Direct final : public Outbound {
 public:
  Direct(const OutboundOptions& options, Runtime& runtime) : Outbound(options), runtime_(runtime) {}

  Task<Result<StreamPtr>> Dial(Address destination) override {
    return DialNetwork(runtime_, std::move(destination), Resolver::Purpose::Direct);
  }
  Task<Result<PacketConnPtr>> DialPackets(Address destination) override {
    return DialNetworkPackets(runtime_, std::move(destination), Resolver::Purpose::Direct);
  }

 private:
  Runtime& runtime_;
};

}  // namespace

MadeOutbound NewDirect(const OutboundOptions& options, Runtime& runtime) {
  return std::make_unique<Direct>(options, runtime);
}

}  // namespace fenwa::proxy
