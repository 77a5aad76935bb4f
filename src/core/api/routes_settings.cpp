#include "base/text.h"
#include "core/api/routes.h"
#include "core/app/app.h"

namespace fenwa::api {
namespace {

struct NewRules {
  std::vector<config::CustomRule> Rules;
  bool Replace = false;

  void Describe(auto& field) {
    field("rules", Rules);
    field("replace", Replace);
  }
};

struct RuleChoice {
  std::string ID;
  int64_t To = 0;

  void Describe(auto& field) {
    field("id", ID);
    field("to", To);
  }
};

struct RuleText {
  std::string Text;

  void Describe(auto& field) { field("text", Text); }
};

struct RouterChange {
  std::optional<std::string> Way;
  std::optional<std::string> Mode;

  void Describe(auto& field) {
    field("way", Way);
    field("mode", Mode);
  }
};

// A saved rule edit reaches a running engine at once.
Result<> applied(const Call& call, const Result<>& saved) {
  return saved ? call.App.connection().Reconnect() : saved;
}

json::Object advanced(const Call& call) {
  const auto tags = call.App.rules().NodeTags();
  return {{"settings", json::ToValue(call.App.advanced().Load())},
          {"nodes", tags.empty() ? json::Value() : json::ToValue(tags)}};
}

json::Object checkLanPort(const Call& call) {
  const auto usable = call.App.connection().CheckLanPort(ParseInt(call.Param("port")).value_or(0));
  json::Object answer{{"ok", usable.has_value()}};
  if (!usable) answer["error"] = usable.error().Message;
  return answer;
}

Result<json::Object> importRules(const Call& call, const RuleText& pasted) {
  const app::ParsedRules parsed = call.App.rules().Parse(pasted.Text);
  if (!parsed.Rules.empty()) {
    if (auto added = applied(call, call.App.rules().Add(parsed.Rules, false)); !added)
      return Fail(added.error());
  }
  return json::Object{{"added", parsed.Rules.size()}, {"problems", json::ToValue(parsed.Problems)}};
}

Result<app::RouterState> setRouter(const Call& call, const RouterChange& change) {
  app::RouterMode& router = call.App.router();
  Result<> done;
  if (change.Way) done = router.SetWay(*change.Way);
  if (done && change.Mode) done = router.SetMode(*change.Mode);
  if (!done) return Fail(done.error());
  return router.State();
}

}  // namespace

void AddSettingsRoutes(RouteTable& routes) {
  routes.Add(protocol::kAdvanced, advanced);
  routes.Add<app::Advanced>(protocol::kSetAdvanced, [](const Call& call, const app::Advanced& settings) {
    return call.App.advanced().Save(settings);
  });
  routes.Add(protocol::kLanCheck, checkLanPort);

  routes.Add(protocol::kRules, [](const Call& call) { return call.App.rules().Rules(); });
  routes.Add(protocol::kRulesOptions, [](const Call& call) { return call.App.rules().Options(); });
  routes.Add<NewRules>(protocol::kRulesAdd, [](const Call& call, const NewRules& added) {
    return applied(call, call.App.rules().Add(added.Rules, added.Replace));
  });
  routes.Add<RuleChoice>(protocol::kRulesDelete, [](const Call& call, const RuleChoice& rule) {
    return applied(call, call.App.rules().Delete(rule.ID));
  });
  routes.Add<RuleChoice>(protocol::kRulesMove, [](const Call& call, const RuleChoice& rule) {
    return applied(call, call.App.rules().Move(rule.ID, rule.To));
  });
  routes.Add<RuleText>(protocol::kRulesImport, importRules);

  routes.Add(protocol::kRouter, [](const Call& call) { return call.App.router().State(); });
  routes.Add<RouterChange>(protocol::kSetRouter, setRouter);
}

}  // namespace fenwa::api
