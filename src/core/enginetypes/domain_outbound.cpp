#include "core/enginetypes/types.h"
#include "proxy/engine/runtime.h"
#include "proxy/outbound.h"

namespace fenwa::enginetypes {
namespace {

class DomainOutbound final : public proxy::Outbound {
 public:
  DomainOutbound(const proxy::OutboundOptions& options, Outbound& detour)
      : Outbound(options), detour_(detour) {}

  proxy::Task<Result<proxy::StreamPtr>> Dial(proxy::Address destination) override {
    return detour_.Dial(std::move(destination));
  }

  proxy::Task<Result<proxy::PacketConnPtr>> DialPackets(proxy::Address destination) override {
    return detour_.DialPackets(std::move(destination));
  }

 private:
  Outbound& detour_;
};

}  // namespace

Result<std::unique_ptr<proxy::Outbound>> NewDomainOutbound(const proxy::OutboundOptions& options,
                                                           proxy::Runtime& runtime) {
  proxy::Outbound* detour = runtime.FindOutbound(options.Detour);
  if (!detour) return Fail("missing outbound");
  return std::make_unique<DomainOutbound>(options, *detour);
}

}  // namespace fenwa::enginetypes
