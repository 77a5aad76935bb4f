#pragma once

#include "proxy/dns/transport.h"
#include "proxy/engine/environment.h"
#include "proxy/outbound.h"

namespace fenwa::enginetypes {

// "fenwa-domain": carries the core's own requests through its Detour, past the rules and with the name left
// for the far end to look up, so that they arrive when the local network blocks the panel or lies about it.
Result<std::unique_ptr<proxy::Outbound>> NewDomainOutbound(const proxy::OutboundOptions& options,
                                                           proxy::Runtime& runtime);

// "fenwa-match": asks the server that Hosts assigns to the name, then
// each of Servers. The next is asked when one fails or is slow, and the first reply counts.
Result<std::unique_ptr<proxy::DnsTransport>> NewMatchTransport(const proxy::DnsServerOptions& options,
                                                               const proxy::DnsFinder& find);

}  // namespace fenwa::enginetypes
