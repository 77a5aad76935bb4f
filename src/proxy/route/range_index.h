#pragma once

#include <vector>

#include "proxy/route/rule_id.h"

namespace fenwa::proxy {

// Finds the first rule among overlapping ranges of addresses or ports with one binary search.
class RangeIndex {
 public:
  __extension__ using Key = unsigned __int128;

  struct Range {
    Key First = 0;
    Key Last = 0;
    RuleId Rule = kNoRule;
  };

  RangeIndex() = default;
  explicit RangeIndex(std::vector<Range> ranges);

  RuleId Find(Key key) const;

 private:
  // rules_[i] holds from starts_[i] up to the next start.
  std::vector<Key> starts_;
  std::vector<RuleId> rules_;
};

}  // namespace fenwa::proxy
