#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "proxy/address.h"
#include "proxy/async/task.h"
#include "proxy/options.h"
#include "proxy/stream.h"

namespace fenwa::proxy {

// A way out. Its tasks fail in the words of failures.h and set no overall time limit: the caller does.
// `Members` and `Detour` of its options name outbounds that exist already when it is made.
class Outbound {
 public:
  explicit Outbound(const OutboundOptions& options) : type_(options.Type), tag_(options.Tag) {}
  virtual ~Outbound() = default;

  const std::string& Type() const { return type_; }
  const std::string& Tag() const { return tag_; }

  virtual Task<Result<StreamPtr>> Dial(Address destination) = 0;
  virtual Task<Result<PacketConnPtr>> DialPackets(Address destination) = 0;

  // A group's member in use; null for any other outbound.
  virtual Outbound* Current() { return nullptr; }
  // The outbound through which this one reaches its server; null when it does so by itself.
  virtual Outbound* Detour() { return nullptr; }
  // True when this is a selector that has the member, and now uses it.
  virtual bool Select(std::string_view /*member*/) { return false; }

 private:
  std::string type_;
  std::string tag_;
};

}  // namespace fenwa::proxy
