#pragma once

#include <memory>

#include "base/result.h"
#include "proxy/outbound.h"

// The built-in outbounds. Each fails when its options could never work.
namespace fenwa::proxy {

struct Runtime;

using MadeOutbound = Result<std::unique_ptr<Outbound>>;

MadeOutbound NewDirect(const OutboundOptions& options, Runtime& runtime);
MadeOutbound NewBlock(const OutboundOptions& options, Runtime& runtime);
MadeOutbound NewSelector(const OutboundOptions& options, Runtime& runtime);
MadeOutbound NewUrlTestGroup(const OutboundOptions& options, Runtime& runtime);
MadeOutbound NewSocks(const OutboundOptions& options, Runtime& runtime);
MadeOutbound NewHttp(const OutboundOptions& options, Runtime& runtime);
MadeOutbound NewShadowsocks(const OutboundOptions& options, Runtime& runtime);
MadeOutbound NewTrojan(const OutboundOptions& options, Runtime& runtime);
MadeOutbound NewVmess(const OutboundOptions& options, Runtime& runtime);
MadeOutbound NewVless(const OutboundOptions& options, Runtime& runtime);
MadeOutbound NewHysteria2(const OutboundOptions& options, Runtime& runtime);
MadeOutbound NewTuic(const OutboundOptions& options, Runtime& runtime);
MadeOutbound NewAnyTls(const OutboundOptions& options, Runtime& runtime);

}  // namespace fenwa::proxy
