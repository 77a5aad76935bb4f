#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "dnsmsg/message.h"
#include "proxy/dns/server_address.h"

namespace fenwa::proxy {

struct SingleQuery {
  DnsServerAddress Server;
  std::optional<DnsServerAddress> Bootstrap;  // A plain server that looks up Server's name.
  std::vector<std::string> ExtraRoots;
  std::string Name;
  uint16_t Type = dnsmsg::kTypeA;
};

// Asks one server without an instance, and blocks until it has answered. The query leaves through the default
// physical interface, so that no tunnel answers in the server's place.
Result<dnsmsg::Answer> AskDnsServer(const Context& ctx, const SingleQuery& query);

}  // namespace fenwa::proxy
