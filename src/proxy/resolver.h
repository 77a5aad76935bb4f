#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/ip.h"
#include "base/result.h"
#include "proxy/async/task.h"

namespace fenwa::proxy {

struct DnsReply;
struct Runtime;

// Looks names up for the outbounds. An answer has at least one address, the preferred one first, and never a
// fake one. A failure gives the cause only: the caller puts "lookup <name>: " before it.
class Resolver {
 public:
  enum class Purpose {
    Direct,  // A destination that is reached without a proxy.
    Remote,  // A destination that may go through a proxy.
    Node,    // An outbound's own server.
  };

  virtual ~Resolver() = default;
  virtual Task<Result<std::vector<IP>>> Lookup(std::string name, Purpose purpose) = 0;
  // The whole reply to one question, for a name in lower case.
  virtual Task<Result<DnsReply>> Query(std::string name, uint16_t type, Purpose purpose) = 0;
};

// Called when the runtime's outbounds exist. The resolver is destroyed after them.
Result<std::unique_ptr<Resolver>> NewResolver(Runtime& runtime);

}  // namespace fenwa::proxy
