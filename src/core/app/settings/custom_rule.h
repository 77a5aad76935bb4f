#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/config/user_rules.h"

namespace fenwa::app {

// No list that a subscription or a rule site writes needs a longer rule; a domain is at most 253 bytes.
inline constexpr size_t kMaxRuleBytes = 4096;

// The bytes of the rule's texts, its id included.
size_t RuleBytes(const config::CustomRule& rule);

// The rule in the form in which it is stored, with a new id when it had none, or the reason to refuse it.
// The node or exit that it names is not looked up. A rule longer than kMaxRuleBytes is refused.
Result<config::CustomRule> CheckRule(const config::CustomRule& rule);

struct ParsedRules {
  std::vector<config::CustomRule> Rules;
  std::vector<std::string> Problems;  // One for each refused line.
};

// What the target of a pasted rule may name, beside the fixed words and the regions.
struct RuleTargets {
  std::set<std::string, std::less<>> Nodes;
  std::map<std::string, std::string, std::less<>> Exits;  // Display name → chain id.
};

// Reads "type,value,target" lines, as a subscription writes them.
ParsedRules ParseRules(std::string_view text, const RuleTargets& targets);

}  // namespace fenwa::app
