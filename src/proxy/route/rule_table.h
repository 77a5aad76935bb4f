#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/ip.h"
#include "base/result.h"
#include "proxy/options.h"
#include "proxy/route/domain_index.h"
#include "proxy/route/range_index.h"

namespace fenwa::proxy {

// The rules that count in one routing mode, indexed so that matching does not slow down as they grow.
class RuleTable {
 public:
  // What is known of a connection without asking anybody.
  struct Facts {
    std::string_view Domain;  // In lower case; empty when unknown.
    std::optional<IP> Address;
    std::optional<IP> Source;
    std::optional<uint16_t> Port;
  };

  // `ruleSets` holds the text of each set. Fails on an entry that is no prefix or port, or an unknown set.
  static Result<RuleTable> Compile(const std::vector<RuleOptions>& rules, std::string_view mode,
                                   const std::map<std::string, std::string>& ruleSets);

  RuleId Match(const Facts& facts) const;

  // For a destination given by name: whether a rule before `match` wants to see its address, and the first
  // rule that matches an address found for it.
  bool NeedsAddress(RuleId match) const { return firstResolving_ < match; }
  RuleId MatchResolved(const IP& address) const;

 private:
  class Compiler;

  DomainIndex domains_;
  RangeIndex addresses_;
  RangeIndex resolved_;
  RangeIndex sources_;
  RangeIndex ports_;
  RuleId firstResolving_ = kNoRule;
  RuleId catchAll_ = kNoRule;
};

}  // namespace fenwa::proxy
