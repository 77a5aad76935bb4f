#include "core/app/settings/rule_editor.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"
#include "core/config/templates.h"
#include "core/sub/region.h"

namespace fenwa::app {

RulesView RuleEditor::Rules() const {
  RulesView view{.Custom = settings_.Load().CustomRules};
  if (const auto profile = profile_()) view.Default = (*profile)->Rules.Lines();
  view.Builtin = view.Default.empty();
  if (view.Builtin) {
    view.Default = {
        {"GEOSITE", "CN", "direct", true}, {"GEOIP", "CN", "direct", true}, {"MATCH", "", "proxy", true}};
  }
  return view;
}

RuleOptions RuleEditor::Options() const {
  RuleOptions options{.Exits = exits()};
  for (const config::Template& entry : config::Templates()) {
    options.Templates.push_back({std::string(entry.Key), std::string(entry.Name)});
  }
  for (const sub::NodeMeta& node : nodes_()) {
    options.Nodes.push_back(node.Tag);
    if (node.Region.empty()) continue;
    if (const auto known = std::ranges::find(options.Regions, node.Region, &RuleOption::ID);
        known != options.Regions.end()) {
      ++known->Count;
    } else {
      options.Regions.push_back({node.Region, sub::RegionName(node.Region), 1});
    }
  }
  return options;
}

std::vector<std::string> RuleEditor::NodeTags() const {
  std::vector<std::string> tags;
  std::ranges::transform(nodes_(), std::back_inserter(tags), &sub::NodeMeta::Tag);
  return tags;
}

ParsedRules RuleEditor::Parse(std::string_view text) const {
  RuleTargets targets;
  for (const sub::NodeMeta& node : nodes_()) targets.Nodes.insert(node.Tag);
  for (const RuleOption& exit : exits()) targets.Exits[exit.Name] = exit.ID;
  return ParseRules(text, targets);
}

Result<> RuleEditor::Add(const std::vector<config::CustomRule>& rules, bool replace) {
  // A replacing list alone is the count, known without opening the file.
  if (replace) {
    if (auto counted = AdvancedSettings::CheckRuleCount(rules.size()); !counted) return counted;
  }
  return settings_.Change([&](Advanced& settings) -> Result<> {
    if (replace) settings.CustomRules.clear();
    std::ranges::copy(rules, std::back_inserter(settings.CustomRules));
    return {};
  });
}

Result<> RuleEditor::Delete(std::string_view id) {
  return settings_.Change([&](Advanced& settings) -> Result<> {
    std::erase_if(settings.CustomRules, [&](const config::CustomRule& rule) { return rule.ID == id; });
    return {};
  });
}

Result<> RuleEditor::Move(std::string_view id, int64_t position) {
  return settings_.Change([&](Advanced& settings) -> Result<> {
    auto& rules = settings.CustomRules;
    const auto last = std::ranges::find(rules.rbegin(), rules.rend(), id, &config::CustomRule::ID);
    if (last == rules.rend()) return Refuse("没有这条规则");
    config::CustomRule moved = std::move(*last);
    rules.erase(std::prev(last.base()));
    rules.insert(rules.begin() + std::clamp<int64_t>(position, 0, std::ssize(rules)), std::move(moved));
    return {};
  });
}

std::vector<RuleOption> RuleEditor::exits() const {
  std::vector<RuleOption> options;
  for (const config::ChainRule& chain : settings_.Load().Chains) {
    const std::string_view host = Trim(chain.Exit.Host);
    if (chain.ID.empty() || host.empty()) continue;
    const std::string name(Trim(chain.Exit.Name));
    options.push_back({chain.ID, name.empty() ? fmt::format("{}:{}", host, Trim(chain.Exit.Port)) : name});
  }
  return options;
}

}  // namespace fenwa::app
