#include "proxy/route/rule_table.h"

#include <random>

#include <gtest/gtest.h>

#include "support/expect.h"

namespace fenwa::proxy {
namespace {

using testing::ErrorOf;
using testing::Must;

IP ip(std::string_view text) { return IP::Parse(text).value(); }

TEST(RuleTable, TheFirstRuleThatMatchesDecides) {
  const auto table = Must(RuleTable::Compile(
      {
          {.Domains = {"Exact.example"}},
          {.Keywords = {"track"}},
          {.Suffixes = {"example"}},
          {.Prefixes = {"10.1.0.0/16", "2001:db8::1"}},
          {.Prefixes = {"10.9.9.9/8"}},
          {.SourcePrefixes = {"192.168.1.5"}},
          {.Ports = {"25", "8000-8999"}},
          {.RuleSets = {"set"}},
          {.Prefixes = {"::/0"}},
          {.Suffixes = {"other-mode.test"}, .Mode = "global"},
      },
      "rule", {{"set", "# a comment\r\ncn\r\n\n1.2.3.0/24 # another\n"}}));

  const std::pair<RuleTable::Facts, RuleId> cases[] = {
      {{.Domain = "exact.example"}, 0},
      {{.Domain = "www.exact.example"}, 2},
      {{.Domain = "tracker.example"}, 1},
      {{.Domain = "example"}, 2},
      {{.Domain = "notexample"}, kNoRule},
      {{.Address = ip("10.1.255.255")}, 3},
      {{.Address = ip("::ffff:10.1.0.0")}, 3},
      {{.Address = ip("10.2.0.0")}, 4},
      {{.Address = ip("11.0.0.0")}, kNoRule},
      {{.Address = ip("2001:db8::1")}, 3},
      {{.Address = ip("2001:db8::2")}, 8},
      {{.Address = ip("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff")}, 8},
      {{.Address = ip("192.168.1.5")}, kNoRule},
      {{.Source = ip("192.168.1.5")}, 5},
      {{.Port = 8999}, 6},
      {{.Port = 9000}, kNoRule},
      {{.Domain = "gov.cn"}, 7},
      {{.Address = ip("1.2.3.4")}, 7},
      {{.Domain = "gov.cn", .Address = ip("10.2.0.0"), .Port = 25}, 4},
      {{.Domain = "other-mode.test"}, kNoRule},
  };
  for (const auto& [facts, rule] : cases)
    EXPECT_EQ(table.Match(facts), rule) << "case " << &facts - &cases[0].first;
}

TEST(RuleTable, AsksForAnAddressOnlyWhenAnEarlierRuleNeedsIt) {
  const auto table = Must(RuleTable::Compile({{.Prefixes = {"10.0.0.0/8"}, .NoResolve = true},
                                              {.Suffixes = {"early.test"}},
                                              {.Prefixes = {"1.0.0.0/8"}},
                                              {.Prefixes = {"2.0.0.0/8"}, .NoResolve = true},
                                              {.Suffixes = {"late.test"}}},
                                             "", {}));
  EXPECT_FALSE(table.NeedsAddress(table.Match({.Domain = "early.test"})));
  EXPECT_TRUE(table.NeedsAddress(table.Match({.Domain = "late.test"})));
  EXPECT_EQ(table.MatchResolved(ip("10.0.0.1")), kNoRule);
  EXPECT_EQ(table.MatchResolved(ip("1.0.0.1")), 2);
  EXPECT_EQ(table.MatchResolved(ip("2.0.0.1")), 3);
}

TEST(RuleTable, RefusesEntriesItCannotRead) {
  EXPECT_EQ(ErrorOf(RuleTable::Compile({{.Prefixes = {"10.0.0.0/33"}}}, "", {})), "bad prefix 10.0.0.0/33");
  EXPECT_EQ(ErrorOf(RuleTable::Compile({{.Ports = {"9-1"}}}, "", {})), "bad port 9-1");
  EXPECT_EQ(ErrorOf(RuleTable::Compile({{.RuleSets = {"gone"}}}, "", {})), "unknown rule set gone");
}

TEST(RangeIndex, AgreesWithALinearSearch) {
  std::mt19937 random(1);
  for (int round = 0; round < 200; ++round) {
    std::vector<RangeIndex::Range> ranges(random() % 12);
    for (auto& range : ranges) {
      const unsigned first = random() % 40;
      range = {first, first + random() % 15, static_cast<RuleId>(random() % 8)};
    }
    const RangeIndex index(ranges);
    for (unsigned key = 0; key < 60; ++key) {
      RuleId first = kNoRule;
      for (const auto& range : ranges) {
        if (range.First <= key && key <= range.Last) first = std::min(first, range.Rule);
      }
      ASSERT_EQ(index.Find(key), first) << "round " << round << ", key " << key;
    }
  }
}

TEST(KeywordIndex, AgreesWithALinearSearch) {
  std::mt19937 random(1);
  const auto word = [&](size_t length) {
    std::string text(length, 'a');
    for (char& letter : text) letter += static_cast<char>(random() % 3);
    return text;
  };
  for (int round = 0; round < 2000; ++round) {
    const std::string text = word(12);
    KeywordIndex index;
    RuleId first = kNoRule;
    for (RuleId rule = 0; rule < 8; ++rule) {
      const std::string keyword = word(1 + random() % 6);
      index.Add(keyword, rule);
      if (text.contains(keyword)) first = std::min(first, rule);
    }
    index.Finish();
    ASSERT_EQ(index.Find(text), first) << "round " << round;
  }
}

}  // namespace
}  // namespace fenwa::proxy
