#include "proxy/router.h"

#include <algorithm>
#include <set>

#include "base/file.h"
#include "base/text.h"
#include "proxy/async/race.h"
#include "proxy/engine/runtime.h"
#include "proxy/outbound.h"
#include "proxy/resolver.h"
#include "proxy/route/rule_table.h"

namespace fenwa::proxy {
namespace {

// After this long a name is routed as one that has no address.
constexpr Duration kLookupLimit = 4s;

class RuleRouter final : public Router {
 public:
  explicit RuleRouter(Runtime& runtime) : runtime_(runtime) {}

  Result<> FindOutbounds(const RouteOptions& options) {
    for (const RuleOptions& rule : options.Rules) {
      outbounds_.push_back(runtime_.FindOutbound(rule.Outbound));
      if (!outbounds_.back()) return Fail("unknown outbound " + rule.Outbound);
    }
    final_ = runtime_.FindOutbound(options.Final);
    if (!final_) return Fail("unknown outbound " + options.Final);
    return {};
  }

  // Every mode gets its table now, so that switching costs nothing.
  Result<> CompileTables(const RouteOptions& options) {
    std::map<std::string, std::string> ruleSets;
    std::set<std::string> modes = {""};
    for (const RuleOptions& rule : options.Rules) {
      modes.insert(Lower(rule.Mode));
      for (const std::string& name : rule.RuleSets) {
        if (ruleSets.contains(name) || !options.RuleSets.contains(name)) continue;
        auto text = ReadFile(options.RuleSets.at(name));
        if (!text) return Fail("rule set " + name, text.error());
        ruleSets[name] = std::move(*text);
      }
    }
    for (const std::string& mode : modes) {
      auto table = RuleTable::Compile(options.Rules, mode, ruleSets);
      if (!table) return Fail(table.error());
      tables_.emplace(mode, std::move(*table));
    }
    SetMode(options.Mode);
    return {};
  }

  void SetMode(std::string mode) override {
    const auto own = tables_.find(Lower(mode));
    table_ = own != tables_.end() ? &own->second : &tables_.at("");
  }

  Task<Result<Outbound*>> Pick(const Metadata& metadata) override {
    const RuleTable& table = *table_;
    const Address& destination = metadata.Destination;
    const std::string domain =
        Lower(TrimSuffix(destination.IsName() ? destination.Name : metadata.Domain, "."));
    RuleId rule = table.Match({.Domain = domain,
                               .Address = destination.IsName() ? std::nullopt : std::optional(destination.Ip),
                               .Source = metadata.Source.Ip,
                               .Port = destination.Port});
    if (destination.IsName() && table.NeedsAddress(rule)) {
      // The name may yet go through the proxy, so the local network must not hear of it.
      const auto addresses =
          co_await WithTimeout(kLookupLimit, runtime_.Dns->Lookup(domain, Resolver::Purpose::Remote));
      if (addresses) rule = std::min(rule, table.MatchResolved(addresses->front()));
    }
    co_return outboundOf(rule);
  }

  bool GoesDirect(std::string_view domain) const override {
    return outboundOf(table_->Match({.Domain = domain}))->Type() == "direct";
  }

 private:
  Outbound* outboundOf(RuleId rule) const { return rule == kNoRule ? final_ : outbounds_[rule]; }

  Runtime& runtime_;
  std::vector<Outbound*> outbounds_;
  Outbound* final_ = nullptr;
  std::map<std::string, RuleTable> tables_;
  const RuleTable* table_ = nullptr;
};

}  // namespace

Result<std::unique_ptr<Router>> NewRouter(Runtime& runtime) {
  auto router = std::make_unique<RuleRouter>(runtime);
  if (auto found = router->FindOutbounds(runtime.Document.Route); !found) return Fail("route", found.error());
  if (auto compiled = router->CompileTables(runtime.Document.Route); !compiled)
    return Fail("route", compiled.error());
  return router;
}

}  // namespace fenwa::proxy
