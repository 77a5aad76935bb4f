#include <fmt/format.h>

#include "base/json.h"
#include "base/tasks.h"
#include "core/app/settings/preferences.h"
#include "core/app/settings/rule_editor.h"
#include "fixtures.h"

namespace fenwa::app {
namespace {

using PreferencesTest = UserTest;

TEST_F(PreferencesTest, WantsTunUntilTheUserHasChosenAndKnowsTwoModes) {
  Must(store_.Write("prefs.json", R"({"selected":"A","mode":"Global","tun":false,"backups":7})"));
  Preferences preferences(store_);
  EXPECT_EQ(json::Encode(preferences.Get()), R"({"selected":"A","mode":"rule","tun":true})");

  preferences.SetPrefs("B", "global");
  preferences.SetTUN(false);
  EXPECT_EQ(json::Encode(Preferences(store_).Get()),
            R"({"selected":"B","mode":"global","tun":false,"tun_chosen":true})");
  preferences.SetPrefs("B", "direct");
  EXPECT_EQ(preferences.Get().Mode, "rule");
}

TEST_F(PreferencesTest, TheFileNeverGoesBackToAnOlderChange) {
  Preferences preferences(store_);
  Tasks writers;
  for (int writer = 0; writer < 8; ++writer) {
    writers.Go([&](const Context&) {
      for (int i = 0; i < 10; ++i) {
        const Prefs mine = preferences.Change([](Prefs& prefs) { prefs.Selected += "x"; });
        EXPECT_GE(Preferences(store_).Get().Selected.size(), mine.Selected.size());
      }
    });
  }
  writers.Wait();
  EXPECT_EQ(Preferences(store_).Get().Selected.size(), 80u);
}

std::string lineOf(const config::CustomRule& rule) {
  return rule.Type + "," + rule.Value + "," + rule.Target;
}

TEST(CustomRuleTest, IsNormalisedOrRefused) {
  const std::pair<config::CustomRule, std::string> cases[] = {
      {{"", " domain-suffix ", " Example.COM ", " proxy "}, "DOMAIN-SUFFIX,example.com,proxy"},
      {{"", "SRC-IP", "FE80::1", "region:japan"}, "SRC-IP,FE80::1,region:JP"},
      {{"", "IP-CIDR", "10.0.0.0/8", "node:a:b"}, "IP-CIDR,10.0.0.0/8,node:a:b"},
      {{"", "TEMPLATE", "ai", "exit:1"}, "TEMPLATE,ai,exit:1"},
      {{"", "geoip", "", ""}, "不支持的规则类型：GEOIP"},
      {{"", "DOMAIN", " ", ""}, "规则内容不能为空"},
      {{"", "DOMAIN", "A/b", "block"}, "域名不对：a/b"},
      {{"", "IP-CIDR", "10.0.0.300", "block"}, "不是 IP 地址：10.0.0.300"},
      {{"", "IP-CIDR", "10.0.0.0/33", "block"}, "不是 IP 地址段：10.0.0.0/33"},
      {{"", "TEMPLATE", "AI", "block"}, "没有这个模板：AI"},
      {{"", "DOMAIN", "a", "Proxy"}, "规则去向不对：Proxy"},
      {{"", "DOMAIN", "a", "node:"}, "规则去向不对：node:"},
      {{"", "DOMAIN", "a", "region:Mars"}, "规则去向不对：region:Mars"},
      {{"", "DOMAIN", "a", "place:JP"}, "规则去向不对：place:JP"},
  };
  for (const auto& [rule, expected] : cases) {
    const auto checked = CheckRule(rule);
    EXPECT_EQ(checked ? lineOf(*checked) : ErrorOf(checked), expected);
    if (checked) {
      EXPECT_THAT(checked->ID, ::testing::MatchesRegex("[0-9a-f]{12}"));
    }
  }
}

class AdvancedTest : public UserTest {
 protected:
  Result<> save(std::string_view text) { return settings_.Save(Must(json::Decode<Advanced>(text))); }
  static config::CustomRule rule(const std::string& id) { return {id, "DOMAIN", id + ".example", "direct"}; }
  std::string ids() const {
    std::string all;
    for (const auto& saved : editor_.Rules().Custom) all += saved.ID;
    return all;
  }

  AdvancedSettings settings_{store_};
  Result<std::shared_ptr<const sub::Profile>> profile_ = Fail("no nodes");
  RuleEditor editor_{settings_, [this] { return profile_; },
                     [] {
                       return std::vector<sub::NodeMeta>{
                           {"HK, 1", "", "HK"}, {"jp", "", "JP"}, {"HK 2", "", "HK"}, {"other"}};
                     }};
};

TEST_F(AdvancedTest, StoresOnlyWhatPassesEveryCheck) {
  const std::string defaults =
      R"({"custom_rules":[],"chain_enabled":false,"chains":[],"lan_share":false,"lan_port":7890)";
  const std::pair<const char*, const char*> refusals[] = {
      {R"({"device_mode":"ONLY"})", "设备范围不对"},
      {R"({"device_mode":"only","devices":[" "]})", "「只让这些设备走代理」至少要选一台设备"},
      {R"({"devices":["fe80::1"]})", "设备地址不对：fe80::1（要局域网设备的 IPv4 地址）"},
      {R"({"custom_rules":[{"type":"DOMAIN"}],"chains":[{}]})", "规则内容不能为空"},
      {R"({"chains":[{"enabled":false,"exit":{"host":" "}}]})", "请填写出口代理地址"},
  };
  for (const auto& [text, message] : refusals) EXPECT_EQ(ErrorOf(save(text)), message);
  EXPECT_EQ(json::Encode(settings_.Load()), defaults + "}");

  Must(save(
      R"({"lan_port":70000,"device_mode":"all","devices":[" 192.168.1.5 ","192.168.1.5","","10.0.0.0/24"]})"));
  EXPECT_EQ(json::Encode(settings_.Load()), defaults + R"(,"devices":["192.168.1.5","10.0.0.0/24"]})");
}

TEST_F(AdvancedTest, ChainsAndLanShareApplyOnlyWhileSwitchedOn) {
  for (const bool on : {false, true}) {
    Must(settings_.Save({.ChainEnabled = on,
                         .Chains = {{.ID = "off", .Exit = {.Host = "a"}},
                                    {.ID = "on", .Exit = {.Host = "b"}, .Enabled = true}},
                         .LanShare = on,
                         .LanPort = 1234}));
    config::Options options;
    settings_.ApplyTo(options);
    EXPECT_EQ(options.Exits.size(), 2u);
    EXPECT_EQ(options.Chains, on ? std::vector{options.Exits.at(1)} : std::vector<config::ChainRule>());
    EXPECT_EQ(options.LanPort, on ? 1234 : 0);
  }
}

TEST_F(AdvancedTest, EditsRulesOneByOne) {
  Must(editor_.Add({rule("a"), rule("b"), rule("c")}, false));
  Must(editor_.Move("a", 99));
  EXPECT_EQ(ids(), "bca");
  Must(editor_.Move("c", -5));
  EXPECT_EQ(ids(), "cba");
  EXPECT_EQ(ErrorOf(editor_.Move("x", 0)), "没有这条规则");
  EXPECT_FALSE(editor_.Add({rule("d"), {}}, true));
  Must(editor_.Delete("x"));
  Must(editor_.Delete("b"));
  EXPECT_EQ(ids(), "ca");
  Must(editor_.Add({}, true));
  EXPECT_EQ(ids(), "");
}

TEST_F(AdvancedTest, NoEditGrowsTheRulesPastTheirLimit) {
  const auto rules = [](size_t count, const std::string& prefix) {
    std::vector<config::CustomRule> list;
    for (size_t i = 0; i < count; ++i) list.push_back(rule(prefix + std::to_string(i)));
    return list;
  };
  const std::string refusal = "自定义规则最多 20000 条，这次改动后会有 20001 条";
  Must(editor_.Add(rules(kMaxCustomRules - 1, "a"), false));
  Must(editor_.Add({rule("last")}, false));
  EXPECT_EQ(ErrorOf(editor_.Add({rule("more")}, false)), refusal);
  EXPECT_EQ(ErrorOf(editor_.Add(rules(kMaxCustomRules + 1, "b"), true)), refusal);
  Advanced whole = settings_.Load();
  whole.CustomRules.push_back(rule("more"));
  EXPECT_EQ(ErrorOf(settings_.Save(whole)), refusal);
  EXPECT_EQ(settings_.Load().CustomRules.size(), kMaxCustomRules);
  EXPECT_EQ(settings_.Load().CustomRules.back().ID, "last");

  // A list stored before there was a limit can be shortened and reordered, but not lengthened.
  whole.CustomRules.push_back(rule("evenmore"));
  Must(store_.WriteProtected("advanced.bin", json::Encode(whole)));
  Must(editor_.Delete("more"));
  Must(editor_.Move("evenmore", 0));
  EXPECT_EQ(ErrorOf(editor_.Add({rule("again")}, false)), "自定义规则最多 20000 条，这次改动后会有 20002 条");
  EXPECT_EQ(settings_.Load().CustomRules.size(), kMaxCustomRules + 1);
  EXPECT_EQ(settings_.Load().CustomRules.front().ID, "evenmore");
}

TEST_F(AdvancedTest, TheRefusedCountIsTheStoredRulesAndTheAddedOnes) {
  std::vector<config::CustomRule> stored(16'000, rule("a")), added(30'000, rule("b"));
  Must(editor_.Add(stored, false));
  EXPECT_EQ(ErrorOf(editor_.Add(added, false)), "自定义规则最多 20000 条，这次改动后会有 46000 条");
  EXPECT_EQ(ErrorOf(editor_.Add(added, true)), "自定义规则最多 20000 条，这次改动后会有 30000 条");
  EXPECT_EQ(settings_.Load().CustomRules.size(), 16'000u);
}

TEST_F(AdvancedTest, NoEditGrowsARuleOrTheRecordPastItsSize) {
  // A keyword rule of `bytes` in all, its id of six.
  const auto sized = [](size_t bytes, const std::string& id) {
    return config::CustomRule{id, "DOMAIN-KEYWORD", std::string(bytes - 14 - id.size() - 6, 'k'), "direct"};
  };
  Must(editor_.Add({sized(kMaxRuleBytes, "at")}, false));
  EXPECT_EQ(ErrorOf(editor_.Add({sized(kMaxRuleBytes + 1, "past")}, false)),
            "一条规则最长 4096 字节，这条有 4097 字节");
  EXPECT_EQ(ParseRules("\nDOMAIN-KEYWORD," + std::string(kMaxRuleBytes, 'k') + ",DIRECT", {}).Problems,
            std::vector<std::string>{"第 2 行：一条规则最长 4096 字节，这条有 4116 字节"});

  std::vector<config::CustomRule> full;
  for (int i = 0; i < 2'000; ++i) full.push_back(sized(kMaxRuleBytes, fmt::format("{:06}", i)));
  Must(editor_.Add(full, true));
  EXPECT_EQ(ErrorOf(editor_.Add(std::vector(60, sized(kMaxRuleBytes, "more")), false)),
            "自定义规则和出口合计最多 8 MB，这次改动后会有 8.1 MB");
  Advanced whole = settings_.Load();
  whole.Chains.push_back({.ID = "c", .Exit = {.Host = std::string(400'000, 'h')}});
  EXPECT_EQ(ErrorOf(settings_.Save(whole)), "自定义规则和出口合计最多 8 MB，这次改动后会有 8.3 MB");
  EXPECT_EQ(settings_.Load().CustomRules.size(), 2'000u);
  EXPECT_TRUE(settings_.Load().Chains.empty());

  // A record stored before these limits, past both, loads and shrinks, its long rules kept as they are.
  whole = settings_.Load();
  whole.CustomRules.push_back(sized(400'000, "huge01"));
  whole.CustomRules.push_back(sized(400'000, "huge02"));
  Must(store_.WriteProtected("advanced.bin", json::Encode(whole)));
  Must(editor_.Delete("000000"));
  Must(editor_.Move("huge02", 0));
  Must(settings_.Save(settings_.Load()));
  EXPECT_EQ(settings_.Load().CustomRules.size(), 2'001u);
  EXPECT_EQ(settings_.Load().CustomRules.front(), sized(400'000, "huge02"));
  EXPECT_THAT(ErrorOf(editor_.Add({rule("small")}, false)),
              ::testing::StartsWith("自定义规则和出口合计最多 8 MB"));
  whole = settings_.Load();
  whole.CustomRules.front().Value += "k";
  EXPECT_EQ(ErrorOf(settings_.Save(whole)), "一条规则最长 4096 字节，这条有 400001 字节");
  Must(editor_.Delete("huge01"));
  Must(editor_.Delete("huge02"));
  Must(editor_.Add({rule("small")}, false));
}

TEST_F(AdvancedTest, AFileThatDoesNotOpenIsKeptWhenAnEditReplacesIt) {
  Must(store_.WriteProtected("advanced.bin", R"({"lan_share":true,"lan_port":1234})"));
  // Written under the right name but on another machine: it opens nowhere here.
  store::Store elsewhere(folder_.Path(), [] { return Result<std::string>("another machine"); });
  Must(elsewhere.WriteProtected("advanced.bin", R"({"lan_share":true,"lan_port":4321})"));
  const std::string theirs = Must(store_.Read("advanced.bin"));

  EXPECT_EQ(settings_.Load().LanPort, kDefaultLanPort);
  Must(editor_.Delete("x"));
  EXPECT_EQ(Must(store_.Read("advanced-unreadable.bin")), theirs);
  EXPECT_EQ(settings_.Load().LanPort, kDefaultLanPort);
  Must(save(R"({"lan_port":5555})"));
  EXPECT_EQ(Must(store_.Read("advanced-unreadable.bin")), theirs);
  EXPECT_EQ(settings_.Load().LanPort, 5555);

  // Put back under its name, the kept file opens where it was written.
  Must(elsewhere.Write("advanced.bin", Must(store_.Read("advanced-unreadable.bin"))));
  EXPECT_EQ(AdvancedSettings(elsewhere).Load().LanPort, 4321);
}

TEST_F(AdvancedTest, ConcurrentEditsLoseNothing) {
  Tasks editors;
  for (char id = 'a'; id <= 'p'; ++id)
    editors.Go([this, id](const Context&) { EXPECT_TRUE(editor_.Add({rule({id})}, false)); });
  editors.Wait();
  EXPECT_EQ(ids().size(), 16u);
}

TEST_F(AdvancedTest, ShowsTheSubscriptionsRulesOrElseTheBuiltInOnes) {
  EXPECT_TRUE(editor_.Rules().Builtin);
  EXPECT_EQ(editor_.Rules().Default.back(), (sub::RuleLine{"MATCH", "", "proxy", true}));
  const sub::RuleLine line{"DOMAIN", "a.example", "block", true};
  profile_ = std::make_shared<sub::Profile>(sub::Profile{.Rules = {{{line}}}});
  EXPECT_FALSE(editor_.Rules().Builtin);
  EXPECT_THAT(editor_.Rules().Default, ElementsAre(line));
}

TEST_F(AdvancedTest, OffersAndReadsEveryKindOfTarget) {
  Must(save(
      R"({"chains":[{"id":"1","exit":{"name":" 家 ","host":"h"}},{"id":"2","exit":{"host":" h ","port":"80"}},
                          {"exit":{"host":"no-id"}}]})"));
  const RuleOptions options = editor_.Options();
  EXPECT_EQ(json::Encode(options.Regions),
            R"([{"id":"HK","name":"香港","count":2},{"id":"JP","name":"日本","count":1}])");
  EXPECT_EQ(json::Encode(options.Exits), R"([{"id":"1","name":"家"},{"id":"2","name":"h:80"}])");
  EXPECT_EQ(options.Templates.size(), 6u);

  const ParsedRules parsed = editor_.Parse(
      "# comment\r\n"
      "  - DOMAIN-SUFFIX, Google.com ,Proxy\r\n"
      "\n"
      "ip-cidr6,::/1,REJECT,no-resolve\n"
      "SOURCE-IP,10.0.0.1,HK, 1\n"
      "DOMAIN,a,jp\n"
      "DOMAIN,b,日本\n"
      "DOMAIN-KEYWORDS,c,家\n"
      "DOMAIN,d\n"
      "GEOIP,CN,直连\n"
      "DOMAIN,e,DIRECT,No-Resolve");
  Texts lines;
  std::ranges::transform(parsed.Rules, std::back_inserter(lines), lineOf);
  EXPECT_THAT(
      lines, ElementsAre("DOMAIN-SUFFIX,google.com,proxy", "IP-CIDR,::/1,block", "SRC-IP,10.0.0.1,node:HK, 1",
                         "DOMAIN,a,node:jp", "DOMAIN,b,region:JP", "DOMAIN-KEYWORD,c,exit:1"));
  EXPECT_THAT(parsed.Problems,
              ElementsAre("第 9 行格式不对（要写 类型,内容,去向）", "第 10 行：不支持的规则类型：GEOIP",
                          HasSubstr("第 11 行：不认识的去向「DIRECT,No-Resolve」")));
}

}  // namespace
}  // namespace fenwa::app
