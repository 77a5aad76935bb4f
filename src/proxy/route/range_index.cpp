#include "proxy/route/range_index.h"

#include <algorithm>

#include <queue>

namespace fenwa::proxy {

RangeIndex::RangeIndex(std::vector<Range> ranges) {
  if (ranges.empty()) return;
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.First < b.First; });

  // Sweeps upwards. The answer changes only where a range begins or the winning one ends.
  auto later = [](const Range& a, const Range& b) { return a.Rule > b.Rule; };
  std::priority_queue<Range, std::vector<Range>, decltype(later)> open;
  auto next = ranges.begin();
  for (Key at = next->First;;) {
    while (next != ranges.end() && next->First == at) open.push(*next++);
    while (!open.empty() && open.top().Last < at) open.pop();

    const RuleId rule = open.empty() ? kNoRule : open.top().Rule;
    if (rules_.empty() || rules_.back() != rule) {
      starts_.push_back(at);
      rules_.push_back(rule);
    }

    const bool winnerEnds = !open.empty() && open.top().Last != ~Key{0};
    if (next != ranges.end() && (!winnerEnds || next->First <= open.top().Last)) {
      at = next->First;
    } else if (winnerEnds) {
      at = open.top().Last + 1;
    } else {
      break;
    }
  }
}

RuleId RangeIndex::Find(Key key) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), key);
  return after == starts_.begin() ? kNoRule : rules_[after - starts_.begin() - 1];
}

}  // namespace fenwa::proxy
