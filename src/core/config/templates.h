#pragma once

#include <string_view>
#include <vector>

namespace fenwa::config {

// A ready-made list of services that one custom rule can route.
struct Template {
  std::string_view Key;
  std::string_view Name;
  std::vector<std::string_view> Domains;  // Each with every name beneath it.
  std::vector<std::string_view> IPs;
};

// In the order in which the rule options list them.
const std::vector<Template>& Templates();

// Null when no template has exactly that key.
const Template* FindTemplate(std::string_view key);

}  // namespace fenwa::config
