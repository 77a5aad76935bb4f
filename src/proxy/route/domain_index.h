#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "proxy/route/keyword_index.h"
#include "proxy/route/rule_id.h"

namespace fenwa::proxy {

// Finds the first rule that names a domain, at a cost that depends on the domain and not on the rules.
// Every name given to it is in lower case, without a trailing dot.
class DomainIndex {
 public:
  void AddExact(std::string_view domain, RuleId rule);
  void AddSuffix(std::string_view suffix, RuleId rule);
  void AddKeyword(std::string_view keyword, RuleId rule) { keywords_.Add(keyword, rule); }
  // Must follow the last addition.
  void Finish() { keywords_.Finish(); }

  RuleId Find(std::string_view domain) const;

 private:
  struct Entry {
    RuleId exact = kNoRule;
    RuleId suffix = kNoRule;
  };
  struct Hash : std::hash<std::string_view> {
    using is_transparent = void;
  };

  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> names_;
  KeywordIndex keywords_;
};

}  // namespace fenwa::proxy
