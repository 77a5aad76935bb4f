#pragma once

#include "core/config/builder.h"
#include "core/config/outbound_set.h"

namespace fenwa::config {

// The rules in their order: the core's own hosts, the user's rules, the local network, the subscription's
// rules. Those of the user and the subscription count in rule mode only.
proxy::RouteOptions RouteSection(const Options& options, OutboundSet& outbounds);

}  // namespace fenwa::config
