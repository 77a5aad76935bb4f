#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/json_fields.h"
#include "core/config/builder.h"
#include "core/store/store.h"

namespace fenwa::app {

inline constexpr int kDefaultLanPort = 7890;
// Enough for any list a person keeps; the engine is measured with as many.
inline constexpr size_t kMaxCustomRules = 20'000;
// The stored record's JSON: that many rules of the usual length, their chains and room to spare.
inline constexpr size_t kMaxAdvancedBytes = size_t{8} << 20;

struct Advanced {
  std::vector<config::CustomRule> CustomRules;
  bool ChainEnabled = false;
  std::vector<config::ChainRule> Chains;
  bool LanShare = false;
  int64_t LanPort = kDefaultLanPort;
  // Which devices a router would proxy: kept and checked, but of no effect on this platform.
  std::string DeviceMode;  // Empty, "only" or "except".
  std::vector<std::string> Devices;

  void Describe(auto& field) {
    field("custom_rules", CustomRules);
    field("chain_enabled", ChainEnabled);
    field("chains", Chains);
    field("lan_share", LanShare);
    field("lan_port", LanPort);
    field("device_mode", DeviceMode, json::kOmitEmpty);
    field("devices", Devices, json::kOmitEmpty);
  }
};

// The user's rules, chains and LAN share, in a protected file. Only a record that passed every check is
// stored, and changes take turns, so none is lost. They reach the engine at the next connect. No change adds
// rules beyond kMaxCustomRules or grows the record beyond kMaxAdvancedBytes; a record stored before those
// limits, or with longer rules than CheckRule allows now, still loads and can be shortened.
class AdvancedSettings {
 public:
  explicit AdvancedSettings(store::Store& store) : store_(store) {}

  // The defaults when the file is missing or damaged.
  Advanced Load() const;
  // Replaces the stored record whole. A stored file that does not open is kept aside, not lost.
  Result<> Save(const Advanced& settings);
  // Loads, edits and saves as one step; an edit that fails saves nothing.
  Result<> Change(const std::function<Result<>(Advanced&)>& edit);

  void ApplyTo(config::Options& options) const;

  // The refusal of an edit that would leave `count` custom rules.
  static Result<> CheckRuleCount(size_t count);

 private:
  // The defaults when there is no file; an error when there is one that does not open or decode.
  Result<Advanced> read() const;

  store::Store& store_;
  std::mutex changing_;
};

}  // namespace fenwa::app
