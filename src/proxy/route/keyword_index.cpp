#include "proxy/route/keyword_index.h"

#include <algorithm>
#include <numeric>

namespace fenwa::proxy {
namespace {

uint64_t edge(uint32_t state, char letter) { return uint64_t{state} << 8 | static_cast<uint8_t>(letter); }

}  // namespace

void KeywordIndex::Add(std::string_view keyword, RuleId rule) {
  if (keyword.empty()) return;
  uint32_t state = 0;
  for (const char letter : keyword) {
    const auto [next, added] = edges_.try_emplace(edge(state, letter), static_cast<uint32_t>(states_.size()));
    if (added) states_.push_back({.parent = state, .depth = states_[state].depth + 1, .letter = letter});
    state = next->second;
  }
  states_[state].rule = std::min(states_[state].rule, rule);
}

void KeywordIndex::Finish() {
  std::vector<uint32_t> order(states_.size());
  std::iota(order.begin(), order.end(), 0);
  std::ranges::sort(order, {}, [this](uint32_t state) { return states_[state].depth; });
  for (const uint32_t index : order) {
    State& state = states_[index];
    if (state.depth < 2) continue;
    state.fallback = step(states_[state.parent].fallback, state.letter);
    state.rule = std::min(state.rule, states_[state.fallback].rule);
  }
}

RuleId KeywordIndex::Find(std::string_view text) const {
  if (edges_.empty()) return kNoRule;
  RuleId first = kNoRule;
  uint32_t state = 0;
  for (const char letter : text) {
    state = step(state, letter);
    first = std::min(first, states_[state].rule);
  }
  return first;
}

uint32_t KeywordIndex::step(uint32_t state, char letter) const {
  for (;; state = states_[state].fallback) {
    if (const auto next = edges_.find(edge(state, letter)); next != edges_.end()) return next->second;
    if (state == 0) return 0;
  }
}

}  // namespace fenwa::proxy
