#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/nodes/node_control.h"
#include "core/app/settings/advanced_settings.h"
#include "core/app/settings/custom_rule.h"

namespace fenwa::app {

struct RulesView {
  std::vector<config::CustomRule> Custom;
  std::vector<sub::RuleLine> Default;  // The subscription's rules, or else the built-in ones.
  bool Builtin = false;

  void Describe(auto& field) {
    field("custom", Custom);
    field("default", Default);
    field("builtin", Builtin);
  }
};

struct RuleOption {
  std::string ID;
  std::string Name;
  int Count = 0;  // Of a region's nodes.

  void Describe(auto& field) {
    field("id", ID);
    field("name", Name);
    field("count", Count, json::kOmitEmpty);
  }
};

// What a rule's value and target can be chosen from.
struct RuleOptions {
  std::vector<RuleOption> Templates;
  std::vector<RuleOption> Regions;
  std::vector<std::string> Nodes;
  std::vector<RuleOption> Exits;
  std::vector<std::string> Devices;  // Always empty: only a router knows the devices of its network.

  void Describe(auto& field) {
    field("templates", Templates);
    field("regions", Regions);
    field("nodes", Nodes);
    field("exits", Exits);
    field("devices", Devices);
  }
};

// Shows and edits the custom rules one by one. An edit that is refused saves nothing, and none touches a
// running engine.
class RuleEditor {
 public:
  using NodeSource = std::function<std::vector<sub::NodeMeta>()>;

  RuleEditor(AdvancedSettings& settings, ProfileSource profile, NodeSource nodes)
      : settings_(settings), profile_(std::move(profile)), nodes_(std::move(nodes)) {}

  RulesView Rules() const;
  RuleOptions Options() const;
  std::vector<std::string> NodeTags() const;
  // Saves nothing.
  ParsedRules Parse(std::string_view text) const;

  Result<> Add(const std::vector<config::CustomRule>& rules, bool replace);
  // An unknown id is no error.
  Result<> Delete(std::string_view id);
  // To the nearest position that exists.
  Result<> Move(std::string_view id, int64_t position);

 private:
  std::vector<RuleOption> exits() const;

  AdvancedSettings& settings_;
  const ProfileSource profile_;
  const NodeSource nodes_;
};

}  // namespace fenwa::app
