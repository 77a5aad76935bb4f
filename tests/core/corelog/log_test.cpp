#include "core/corelog/log.h"

#include <gmock/gmock.h>

#include "base/file.h"
#include "core/corelog/hints.h"
#include "support/environment.h"
#include "support/expect.h"

namespace fenwa::corelog {
namespace {

using testing::Must;
using Texts = std::vector<std::string>;

Texts textsOf(const Log& log) {
  Texts texts;
  for (const auto& line : log.Lines()) texts.push_back(line.Text);
  return texts;
}

TEST(Masker, HidesAddressesAndKeepsTheRest) {
  const Masker masker(Texts{"HK1.node.test", "relay", "203.0.113.7", "[2001:db8::7]", "香港.test"});
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"dial hk1.node.test:443, relay. 203.0.113.7 [2001:db8::7]:1 香港.test",
       "dial ***:443, ***. *** [***]:1 ***"},
      {"连接www.example.com失败：10.1.2.3:80->fe80::a:beef%en0", "连接ww***失败：*.*.2.3:80->*:beef%en0"},
      {"addr:2001:db8::1: refused by ::ffff:1.2.3.4", "addr:*:1: refused by *.*.3.4"},
      {R"(GET "https://me:pw@sub.example.com:8443/s/abc?token=T"：失败)",
       R"(GET "https://su***:8443/***"：失败)"},
      {"12:30:45 v1.2.3 open prefs.json: 1.5 MB", "12:30:45 v1.2.3 open prefs.json: 1.5 MB"},
  };
  for (const auto& [plain, masked] : cases) {
    EXPECT_EQ(masker.Mask(plain), masked);
    EXPECT_EQ(masker.Mask(masked), masked);
  }
}

TEST(Hints, NameTheStageThatFailed) {
  const std::array<std::string_view, 3> cases[] = {
      {"trojan", "dial tcp: lookup a.test: timeout", "L1"},
      {"trojan", "dial tcp 203.0.113.7:443: timeout", "L2 *.*.113.7"},
      {"socks", "handshake: socks5 reply code 5", "L5 no***"},
      {"trojan", "tls handshake: timeout", "L3 no***"},
      {"tuic", "context deadline exceeded", "L2? no***"},
      {"vmess", "read 10.0.0.1:5->[2001:db8::a]:443: timed out", "L3? *:a"},
      {"vmess", "connection reset by peer", "L4? no***"},
      {"vmess", "something else", ""},
  };
  for (const auto& [type, error, hint] : cases) EXPECT_EQ(NodeHint(type, error, "node.test"), hint) << error;

  EXPECT_EQ(LatencySummary(9, Texts{"L3 d", " ", "L2 c", "L1", "L3 b", "L3 d", "L2 a"}),
            "延迟测试：9 个节点，6 个超时（L3×3，L2×2，L1×1；d×2，a×1，b×1）");
  EXPECT_EQ(LatencySummary(9, Texts{" "}), "");
}

TEST(Log, DetailNeedsTheVerboseLogAndNeverReachesTheFile) {
  const testing::TempDir temp;
  Log log(temp / "logs/core.log");
  log.AppInfo("dropped");
  log.WriteMessage(Level::Info, "dropped");
  log.App(" \n");
  log.App("at 1.2.3.4\nforged line ");
  log.SetVerbose(true);
  log.WriteMessage(Level::Debug, "detail");
  EXPECT_EQ(textsOf(log), (Texts{"at *.*.3.4\n    forged line", "detail"}));
  log.SetVerbose(false);
  EXPECT_EQ(log.Lines().size(), 1);
  EXPECT_THAT(
      Must(ReadFile(temp / "logs/core.log")),
      ::testing::MatchesRegex("[-0-9]{10} [:0-9]{8} \\[app ERROR\\] at [*.34]+\r\n    forged line\r\n"));
}

TEST(Log, OutsideTextCanNeitherHideNorReorderALine) {
  const testing::TempDir temp;
  Log log(temp / "core.log");
  log.WriteMessage(Level::Error,
                   "proxy refused: \u202Eevil\u2066x\u2069 \x1b[2Jok\tend\u200E\u200F\u202A\u0085more\x7F");
  log.App("a\u2067b\u2068c\u202Bd\u202Ce\u202Df\nnext\r\nline");
  // Every format character, line and paragraph separator, as far as the planes beyond the first.
  log.App("f\u061Cg\u2028h\u2029i\uFEFFj\u00ADk\u200Bl\u2060m\U000E0001n\U0001D173o\u00A0p\u0301");
  EXPECT_EQ(textsOf(log), (Texts{"proxy refused:  evil x   [2Jok end    more ",
                                 "a b c d e f\n    next\n    line", "f g h i j k l m n o\u00A0p\u0301"}));
  EXPECT_THAT(Must(ReadFile(temp / "core.log")), ::testing::Not(::testing::HasSubstr("\u202E")));
}

TEST(Log, StaysBoundedAndClearsEverything) {
  const testing::TempDir temp;
  Log log(temp / "core.log");
  for (int i = 0; i < 1100; ++i) log.App(std::to_string(i) + std::string(1000, ' ') + "end");
  EXPECT_EQ(log.Lines().size(), 600);
  EXPECT_TRUE(log.Lines().front().Text.starts_with("500 "));
  EXPECT_LE(file_size(temp / "core.log.1"), 1 << 20);
  EXPECT_TRUE(Must(ReadFile(temp / "core.log")).contains("1099 "));

  log.Clear();
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_TRUE(is_empty(temp.Path()));
}

TEST(Log, ClassifiesTheEnginesFailures) {
  Log log;
  int failures = 0;
  int clockChecks = 0;
  log.OnProxyFailure([&] { ++failures; });
  log.OnClockCheck([&] { ++clockChecks; });
  log.SetLatencyURL("https://probe.test/204");
  log.SetNodeServers({{"香港 [x2]", "203.0.113.7"}});

  log.WriteMessage(Level::Error, "connection to a.test:80 through direct[fenwa-direct]: reset");
  log.WriteMessage(Level::Error, "connection to probe.test:443 through vmess[香港 [x2]]: EOF");
  log.WriteMessage(Level::Error,
                   "packet connection to [::1]:53 through trojan[香港 [x2]]: tls: expired or not yet valid");
  EXPECT_EQ(failures, 2);
  EXPECT_EQ(clockChecks, 1);
  ASSERT_EQ(log.Lines().size(), 2);
  EXPECT_TRUE(log.Lines()[1].Text.ends_with("（L3 *.*.113.7）"));

  log.App("kept");
  log.ResetCore();
  EXPECT_EQ(textsOf(log), Texts{"kept"});
  for (int i = 0; i < 100; ++i)
    log.WriteMessage(Level::Error, "connection to a:" + std::to_string(i) + " through vmess[n]: EOF");
  EXPECT_EQ(failures, 102);
  EXPECT_EQ(log.Lines().size(), 1 + 5 + 4);
}

}  // namespace
}  // namespace fenwa::corelog
