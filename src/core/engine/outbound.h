#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/ip.h"
#include "base/unique_fd.h"

namespace fenwa::proxy {
class Instance;
}

namespace fenwa::engine {

// One outbound of one instance. Safe to use from any thread and after the instance has stopped, when every
// operation fails.
class Outbound {
 public:
  // None without an instance, or when it has no outbound of that tag.
  static std::optional<Outbound> Find(std::shared_ptr<proxy::Instance> instance, std::string tag);

  const std::string& Tag() const { return tag_; }
  // False unless this is a selector that has that member.
  bool Select(const std::string& member) const;
  // The member that a group uses now; empty for any other outbound.
  std::string Current() const;
  // The milliseconds that one HEAD request for the page took.
  Result<uint16_t> UrlTest(const Context& ctx, const std::string& url) const;
  // A connected stream socket whose bytes travel through this outbound.
  Result<UniqueFd> Dial(const Context& ctx, const HostPort& destination) const;

 private:
  Outbound(std::shared_ptr<proxy::Instance> instance, std::string tag)
      : instance_(std::move(instance)), tag_(std::move(tag)) {}

  std::shared_ptr<proxy::Instance> instance_;
  std::string tag_;
};

}  // namespace fenwa::engine
