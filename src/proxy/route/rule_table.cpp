#include "proxy/route/rule_table.h"

#include <algorithm>

#include "base/text.h"

namespace fenwa::proxy {
namespace {

using Key = RangeIndex::Key;
using Ranges = std::vector<RangeIndex::Range>;

// Both families share one line: an IPv4 address stands where IPv6 maps it.
Key keyOf(const IP& address) {
  Key key = address.Is4() ? 0xffff : 0;
  for (const uint8_t byte : address.Bytes()) key = key << 8 | byte;
  return key;
}

bool addPrefix(Ranges& ranges, std::string_view text, RuleId rule) {
  auto prefix = IPPrefix::Parse(text);
  if (!prefix) {
    const auto address = IP::Parse(text);
    if (!address) return false;
    prefix = IPPrefix{*address, address->Bits()};
  }
  const int freeBits = prefix->Address.Bits() - prefix->Bits;
  const Key spread = freeBits == 128 ? ~Key{0} : (Key{1} << freeBits) - 1;
  const Key first = keyOf(prefix->Address) & ~spread;
  const Key last = first | spread;

  // "::/0" and the like must not catch IPv4.
  constexpr Key kFirstIpv4 = Key{0xffff} << 32, kLastIpv4 = kFirstIpv4 | 0xffffffff;
  if (first < kFirstIpv4 && last >= kLastIpv4) {
    ranges.push_back({first, kFirstIpv4 - 1, rule});
    if (last > kLastIpv4) ranges.push_back({kLastIpv4 + 1, last, rule});
  } else {
    ranges.push_back({first, last, rule});
  }
  return true;
}

bool addPorts(Ranges& ranges, std::string_view text, RuleId rule) {
  const auto [from, to] = Cut(text, "-").value_or(std::pair(text, text));
  const auto first = ParseInt<uint16_t>(from), last = ParseInt<uint16_t>(to);
  if (!first || !last || *first > *last) return false;
  ranges.push_back({*first, *last, rule});
  return true;
}

bool matchesEverything(const RuleOptions& rule) {
  return rule.Domains.empty() && rule.Suffixes.empty() && rule.Keywords.empty() && rule.Prefixes.empty() &&
         rule.SourcePrefixes.empty() && rule.Ports.empty() && rule.RuleSets.empty();
}

}  // namespace

class RuleTable::Compiler {
 public:
  explicit Compiler(const std::map<std::string, std::string>& ruleSets) : ruleSets_(ruleSets) {}

  Result<> Add(const RuleOptions& rule, RuleId id) {
    if (matchesEverything(rule)) table_.catchAll_ = std::min(table_.catchAll_, id);
    for (const auto& domain : rule.Domains) table_.domains_.AddExact(Lower(domain), id);
    for (const auto& suffix : rule.Suffixes) table_.domains_.AddSuffix(Lower(suffix), id);
    for (const auto& keyword : rule.Keywords) table_.domains_.AddKeyword(Lower(keyword), id);
    for (const auto& prefix : rule.SourcePrefixes) {
      if (!addPrefix(sources_, prefix, id)) return Fail("bad prefix " + prefix);
    }
    for (const auto& ports : rule.Ports) {
      if (!addPorts(ports_, ports, id)) return Fail("bad port " + ports);
    }

    const size_t known = addresses_.size();
    for (const auto& prefix : rule.Prefixes) {
      if (!addPrefix(addresses_, prefix, id)) return Fail("bad prefix " + prefix);
    }
    for (const auto& name : rule.RuleSets) {
      const auto set = ruleSets_.find(name);
      if (set == ruleSets_.end()) return Fail("unknown rule set " + name);
      addRuleSet(set->second, id);
    }
    if (addresses_.size() > known && !rule.NoResolve)
      table_.firstResolving_ = std::min(table_.firstResolving_, id);
    return {};
  }

  RuleTable Finish() {
    // Once one rule has had a name looked up, every later one sees its address too.
    Ranges resolved;
    std::ranges::copy_if(addresses_, std::back_inserter(resolved),
                         [this](const auto& range) { return range.Rule >= table_.firstResolving_; });
    table_.resolved_ = RangeIndex(std::move(resolved));
    table_.addresses_ = RangeIndex(std::move(addresses_));
    table_.sources_ = RangeIndex(std::move(sources_));
    table_.ports_ = RangeIndex(std::move(ports_));
    table_.domains_.Finish();
    return std::move(table_);
  }

 private:
  void addRuleSet(std::string_view text, RuleId id) {
    for (const std::string_view line : Split(text, "\n")) {
      const std::string_view entry = Trim(line.substr(0, line.find('#')), " \t\r");
      if (!entry.empty() && !addPrefix(addresses_, entry, id)) table_.domains_.AddSuffix(Lower(entry), id);
    }
  }

  const std::map<std::string, std::string>& ruleSets_;
  RuleTable table_;
  Ranges addresses_;
  Ranges sources_;
  Ranges ports_;
};

Result<RuleTable> RuleTable::Compile(const std::vector<RuleOptions>& rules, std::string_view mode,
                                     const std::map<std::string, std::string>& ruleSets) {
  Compiler compiler(ruleSets);
  for (RuleId id = 0; id < rules.size(); ++id) {
    if (!rules[id].Mode.empty() && !EqualFold(rules[id].Mode, mode)) continue;
    if (auto added = compiler.Add(rules[id], id); !added) return Fail(added.error());
  }
  return compiler.Finish();
}

RuleId RuleTable::Match(const Facts& facts) const {
  RuleId first = std::min(catchAll_, domains_.Find(facts.Domain));
  if (facts.Address) first = std::min(first, addresses_.Find(keyOf(*facts.Address)));
  if (facts.Source) first = std::min(first, sources_.Find(keyOf(*facts.Source)));
  if (facts.Port) first = std::min(first, ports_.Find(*facts.Port));
  return first;
}

RuleId RuleTable::MatchResolved(const IP& address) const { return resolved_.Find(keyOf(address)); }

}  // namespace fenwa::proxy
