#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "proxy/route/rule_id.h"

namespace fenwa::proxy {

// Finds the first rule whose keyword occurs in a text, in one pass over the text (Aho-Corasick).
class KeywordIndex {
 public:
  void Add(std::string_view keyword, RuleId rule);
  // Must follow the last Add.
  void Finish();

  RuleId Find(std::string_view text) const;

 private:
  struct State {
    uint32_t parent = 0;
    uint32_t depth = 0;
    char letter = 0;
    uint32_t fallback = 0;  // The state of the longest proper suffix that begins a keyword.
    RuleId rule = kNoRule;
  };

  uint32_t step(uint32_t state, char letter) const;

  std::vector<State> states_{State{}};
  std::unordered_map<uint64_t, uint32_t> edges_;
};

}  // namespace fenwa::proxy
