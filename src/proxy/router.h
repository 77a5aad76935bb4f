#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "proxy/async/task.h"
#include "proxy/metadata.h"

namespace fenwa::proxy {

class Outbound;
struct Runtime;

// Decides which outbound a connection takes.
class Router {
 public:
  virtual ~Router() = default;

  virtual Task<Result<Outbound*>> Pick(const Metadata& metadata) = 0;
  // Whether the name alone, in lower case, sends a connection out directly.
  virtual bool GoesDirect(std::string_view domain) const = 0;
  virtual void SetMode(std::string mode) = 0;
};

// Called when the runtime's resolver and outbounds exist.
Result<std::unique_ptr<Router>> NewRouter(Runtime& runtime);

// What the first bytes from a client give away.
struct Sniffed {
  std::string Protocol;   // "tls", "http", …; empty when none is recognised.
  std::string Domain;     // Empty when they name none.
  bool NeedMore = false;  // They are the beginning of a message that may still name one.
};

Sniffed Sniff(Network network, std::string_view firstBytes);

}  // namespace fenwa::proxy
