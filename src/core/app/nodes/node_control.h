#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "core/sub/profile.h"

namespace fenwa::app {

using ProfileSource = std::function<Result<std::shared_ptr<const sub::Profile>>()>;

// One request for the tenant's probe page through the node of that tag, within the tenant's time limit.
// Answers its milliseconds, or kNoOutbound when the engine has no node of that tag. Safe to call from several
// threads.
using UrlTest = std::function<Result<uint16_t>(const Context&, const std::string& tag)>;
inline constexpr char kNoOutbound[] = "missing outbound";

// What the latency test, the automatic pick and fail-over need of the engine.
class NodeControl {
 public:
  virtual ~NodeControl() = default;

  virtual bool Running() const = 0;
  // Bytes up plus bytes down since the engine started.
  virtual int64_t TrafficTotal() const = 0;
  // The member that a group of the running engine uses; empty when there is no such group.
  virtual std::string Current(const std::string& group) const = 0;
  // False when the running engine has no such selector, or the selector no such member.
  virtual bool Select(const std::string& group, const std::string& tag) = 0;
  // Whether a node of the running engine passes a URL test.
  virtual bool Probe(const Context& ctx, const std::string& tag) = 0;
  // Tests through the running engine, or else through a test engine of just these nodes that lasts as long as
  // the function. An empty function when there can be neither.
  virtual UrlTest OpenTests(const std::vector<sub::Node>& nodes, const sub::Profile& profile,
                            std::string_view cacheFile) = 0;
};

// The nodes that are no placeholders, in profile order.
std::vector<sub::Node> RealNodes(const sub::Profile& profile);

}  // namespace fenwa::app
