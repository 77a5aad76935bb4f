#include "proxy/failures.h"
#include "proxy/outbound/types.h"

namespace fenwa::proxy {
namespace {

class Block final : public Outbound {
 public:
  using Outbound::Outbound;

  Task<Result<StreamPtr>> Dial(Address) override { co_return blocked(); }
  Task<Result<PacketConnPtr>> DialPackets(Address) override { co_return blocked(); }

 private:
  static std::unexpected<Error> blocked() {
    return Fail(Error{.Message = "blocked by a rule", .Kind = std::string(failure::kDeclined)});
  }
};

}  // namespace

MadeOutbound NewBlock(const OutboundOptions& options, Runtime&) { return std::make_unique<Block>(options); }

}  // namespace fenwa::proxy
