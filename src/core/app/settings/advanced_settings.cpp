/*
 * Loads, checks and stores the advanced settings as one protected JSON record, and copies them
 * into the engine's options. Every write goes through Change, which reads the record, lets the
 * caller edit it, and checks the limits and the contents before storing it. Save is such a change
 * whose edit replaces everything, so it meets the same limits.
 */
#include "core/app/settings/advanced_settings.h"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "base/ip.h"
#include "base/json.h"
#include "base/text.h"
#include "core/app/settings/custom_rule.h"

namespace fenwa::app {
namespace {

constexpr char kFile[] = "advanced.bin";
// Where the bytes of a stored file that no longer opens are kept when a save replaces it.
constexpr char kUnreadableFile[] = "advanced-unreadable.bin";

Result<> checkDevices(Advanced& settings) {
  std::string& mode = settings.DeviceMode;
  if (mode == "all") mode.clear();
  if (!mode.empty() && mode != "only" && mode != "except") return Refuse("设备范围不对");

  // The list is emptied and refilled with trimmed entries, which drops blank and repeated ones and
  // keeps the order of the rest.
  for (const std::string& entry : std::exchange(settings.Devices, {})) {
    const std::string device(Trim(entry));
    if (device.empty() || std::ranges::count(settings.Devices, device) > 0) continue;
    // The "/32" serves only to check a single address as a range; the entry is stored as it was
    // written.
    const auto range = IPPrefix::Parse(device.contains('/') ? device : device + "/32");
    if (!range || !range->Address.Is4())
      return Refuse("设备地址不对：" + device + "（要局域网设备的 IPv4 地址）");
    settings.Devices.push_back(device);
  }
  // An empty list is accepted for "except", where it excludes nothing.
  if (mode == "only" && settings.Devices.empty()) return Refuse("「只让这些设备走代理」至少要选一台设备");
  return {};
}

// Brings the record into its stored form. `kept` are rules of the stored record that are longer than a rule
// may be now: they stay as they are.
Result<> check(Advanced& settings, const std::vector<config::CustomRule>& kept) {
  if (auto checked = checkDevices(settings); !checked) return checked;
  for (config::CustomRule& rule : settings.CustomRules) {
    // Only a long rule identical to a stored one passes here. Once any of its texts is edited, it
    // goes to CheckRule and is refused if still too long.
    if (RuleBytes(rule) > kMaxRuleBytes && std::ranges::find(kept, rule) != kept.end()) continue;
    auto checked = CheckRule(rule);
    if (!checked) return Fail(checked.error());
    rule = std::move(*checked);
  }
  // Chains are checked whether enabled or not, because ApplyTo hands all of them over as exits.
  for (const config::ChainRule& chain : settings.Chains) {
    if (Trim(chain.Exit.Host).empty()) return Refuse("请填写出口代理地址");
  }
  // A port out of range is replaced, not refused: 0 or 70000 becomes 7890.
  if (settings.LanPort < 1 || settings.LanPort > 65535) settings.LanPort = kDefaultLanPort;
  return {};
}

}  // namespace

Advanced AdvancedSettings::Load() const { return read().value_or(Advanced()); }

// Telling a missing file from one that does not open matters to Change, which keeps the bytes of
// the latter before it overwrites them.
Result<Advanced> AdvancedSettings::read() const {
  auto plain = store_.ReadProtected(kFile);
  if (!plain) {
    std::error_code ignored;
    if (!std::filesystem::exists(store_.Dir() / kFile, ignored)) return Advanced();
    return Fail(plain.error());
  }
  return json::Decode<Advanced>(*plain);
}

Result<> AdvancedSettings::Save(const Advanced& settings) {
  return Change([&](Advanced& stored) -> Result<> {
    stored = settings;
    return {};
  });
}

Result<> AdvancedSettings::CheckRuleCount(size_t count) {
  if (count <= kMaxCustomRules) return {};
  return Refuse(fmt::format("自定义规则最多 {} 条，这次改动后会有 {} 条", kMaxCustomRules, count));
}

// The lock is held while `edit` runs, so an edit must not call Save or Change on the same object.
Result<> AdvancedSettings::Change(const std::function<Result<>(Advanced&)>& edit) {
  const std::lock_guard lock(changing_);
  const auto stored = read();
  Advanced settings = stored.value_or(Advanced());
  const size_t before = settings.CustomRules.size();
  // Copied before the edit, which may replace or reorder the rules.
  std::vector<config::CustomRule> longRules;
  std::ranges::copy_if(settings.CustomRules, std::back_inserter(longRules),
                       [](const config::CustomRule& rule) { return RuleBytes(rule) > kMaxRuleBytes; });
  if (auto edited = edit(settings); !edited) return edited;
  // A list that is too long already can still be shortened.
  if (settings.CustomRules.size() > before) {
    if (auto counted = CheckRuleCount(settings.CustomRules.size()); !counted) return counted;
  }
  if (auto checked = check(settings, longRules); !checked) return checked;
  const std::string record = json::Encode(settings);
  // A record over 8 MiB passes only if it is no larger than the stored one. When the stored one
  // did not open, there is nothing to compare with and the limit holds strictly.
  if (record.size() > kMaxAdvancedBytes && (!stored || record.size() > json::Encode(*stored).size())) {
    constexpr double kMiB = 1 << 20;
    return Refuse(fmt::format("自定义规则和出口合计最多 {} MB，这次改动后会有 {:.1f} MB",
                              kMaxAdvancedBytes >> 20, static_cast<double>(record.size()) / kMiB));
  }
  if (!stored) {
    // The user's file may open again (another machine's key, a passing read error): keep its bytes.
    auto bytes = store_.Read(kFile);
    if (bytes) {
      // If the copy cannot be written, the save stops here and the user's file stays as it was.
      if (auto kept = store_.Write(kUnreadableFile, *bytes); !kept) return kept;
    }
  }
  return store_.WriteProtected(kFile, record);
}

void AdvancedSettings::ApplyTo(config::Options& options) const {
  Advanced settings = Load();
  options.CustomRules = std::move(settings.CustomRules);
  if (settings.ChainEnabled) {
    std::ranges::copy_if(settings.Chains, std::back_inserter(options.Chains), &config::ChainRule::Enabled);
  }
  // All chains become exits, even disabled ones or with ChainEnabled off. The move empties the
  // list, so it has to follow the copy above.
  options.Exits = std::move(settings.Chains);
  if (settings.LanShare) options.LanPort = static_cast<int>(settings.LanPort);
}

}  // namespace fenwa::app
