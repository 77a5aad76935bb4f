#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/config/builder.h"

namespace fenwa::config {

// The outbounds of one document: the nodes with their chains, the core's groups, and what rules ask for.
class OutboundSet {
 public:
  OutboundSet(const std::vector<sub::Node>& nodes, const Options& options);

  // The tag for a rule's target, whose outbound is added when it is first needed. A target that is gone or
  // unknown gets the selector: what the user meant to hide must never leave directly.
  std::string TagFor(std::string_view target);

  std::vector<proxy::OutboundOptions> Take() && { return std::move(list_); }

 private:
  void addNode(const sub::Node& node);
  void addGroups();
  std::string regionTag(std::string_view region);
  std::string exitTag(std::string_view chainId);
  bool has(std::string_view tag) const;

  const std::vector<sub::Node>& nodes_;
  const Options& options_;
  std::vector<proxy::OutboundOptions> list_;
};

}  // namespace fenwa::config
