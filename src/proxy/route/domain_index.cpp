#include "proxy/route/domain_index.h"

#include <algorithm>

namespace fenwa::proxy {

void DomainIndex::AddExact(std::string_view domain, RuleId rule) {
  RuleId& first = names_[std::string(domain)].exact;
  first = std::min(first, rule);
}

void DomainIndex::AddSuffix(std::string_view suffix, RuleId rule) {
  if (suffix.starts_with('.')) suffix.remove_prefix(1);
  RuleId& first = names_[std::string(suffix)].suffix;
  first = std::min(first, rule);
}

RuleId DomainIndex::Find(std::string_view domain) const {
  RuleId first = keywords_.Find(domain);
  for (std::string_view rest = domain; !rest.empty();) {
    if (const auto entry = names_.find(rest); entry != names_.end()) {
      first = std::min(first, entry->second.suffix);
      if (rest.size() == domain.size()) first = std::min(first, entry->second.exact);
    }
    const size_t dot = rest.find('.');
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return first;
}

}  // namespace fenwa::proxy
