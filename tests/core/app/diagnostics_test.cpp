#include "base/json.h"
#include "core/app/connection/activity.h"
#include "core/app/system/conflicts.h"
#include "core/app/system/firewall.h"
#include "core/app/system/network_report.h"
#include "core/app/system/route_table.h"
#include "fixtures.h"

namespace fenwa::app {
namespace {

using State = TestMac::State;

platform::Interface adapter(const std::string& name, const char* prefix, int mtu = 1500) {
  return {.Name = name,
          .Mtu = mtu,
          .Up = true,
          .Loopback = name == "lo0",
          .Addresses = {*IPPrefix::Parse(prefix)}};
}

class DiagnosticsTest : public UserTest {
 protected:
  DiagnosticsTest() { mac_.Answers = {{"-rn -f inet", ""}, {"-rn -f inet6", ""}, {"-axo comm=", ""}}; }

  TestMac mac_;
};

TEST(RouteTest, IsWideWhenItCapturesTheInternet) {
  for (const char* wide : {"default", "0/1", "128.0/1", "1", "64/8", "::/1", "2000::/3"})
    EXPECT_TRUE(Route{wide}.IsWide()) << wide;
  for (const char* narrow : {"10", "10/8", "127", "169.254", "1/9", "1/x", "::1", "fe80::%lo0/64", "host"}) {
    EXPECT_FALSE(Route{narrow}.IsWide()) << narrow;
  }
}

TEST_F(DiagnosticsTest, NamesEachConflictOnce) {
  EXPECT_EQ(json::Encode(FindConflicts(mac_, "")), R"({"vpn":[],"tun":[],"apps":[]})");

  const OtherProgram proxy;
  mac_.Answers["-rn -f inet"] =
      "Routing tables\n\nDestination Gateway Flags Netif Expire\ndefault 192.168.1.1 UGScg en0\n"
      "0/1 link#3 UCS utun3\ndefault link#4 UCSI utun4\n1 link#5 UCS utun5\n128.0/1 link#6 UCS utun6\n10 "
      "link#7 UCS utun7\n";
  mac_.Answers["-rn -f inet6"] = "::/1 link#2 UCS utun2\n";
  mac_.Answers["-axo comm="] =
      "/Applications/ClashX.app/Contents/MacOS/ClashX\n/surge/bin/sh\n/usr/local/bin/mihomo\nclashx\n";
  mac_.Edit([&](State& state) {
    state.Vpns = {{"A", "Wide", "Connected", "utun3"},
                  {"B", "Split", "Connected", "utun7"},
                  {"C", "Primary", "Connecting", "ipsec0", true},
                  {"D", "Idle", "Disconnected"},
                  {"E", "Unknown", "Connected"}};
    state.Services[0].Web = {true, "127.0.0.1", FreePort()};
    state.Services[1].Socks = {true, "127.0.0.1", proxy.Port};
  });

  const Conflicts found = FindConflicts(mac_, "");
  EXPECT_THAT(found.VPN, ElementsAre("Wide", "Primary", "Unknown"));
  EXPECT_THAT(found.TUN, ElementsAre("utun2", "utun5", "utun6"));
  EXPECT_THAT(found.Apps, ElementsAre("ClashX", "mihomo"));
  EXPECT_EQ(found.Proxy, proxy.Address());

  // Of the two that are left one is ours, and the other may well be the unknown service's.
  mac_.Answers["-rn -f inet6"] = "";
  const std::string own =
      OwnTunnel({adapter("utun5", "172.19.0.1/30"), adapter("utun6", "172.19.0.1/30", 9000)});
  EXPECT_EQ(own, "utun6");
  EXPECT_THAT(FindConflicts(mac_, own).TUN, IsEmpty());
}

TEST_F(DiagnosticsTest, AsksTheFirewallOnlyWhenThatHelps) {
  const auto allowWith = [&](bool on, bool blockAll) {
    mac_.Edit([&](State& state) {
      state.Firewall.On = on;
      state.Firewall.BlockAll = blockAll;
    });
    AllowLanShare(mac_, log_, "/opt/My App/core");
    return mac_.Read().Firewall.Allowed["/opt/My App/core"];
  };
  EXPECT_FALSE(allowWith(false, false));
  EXPECT_FALSE(allowWith(true, true));
  mac_.Break({"--add", "--unblockapp"});
  EXPECT_FALSE(allowWith(true, false));
  mac_.Break({});
  EXPECT_TRUE(allowWith(true, false));
  EXPECT_TRUE(allowWith(true, false));
  EXPECT_THAT(logged(), ElementsAre(HasSubstr("没能允许本软件"), HasSubstr("已允许本软件")));
}

TEST_F(DiagnosticsTest, ReportsTheNetwork) {
  config::DnsProbes probes({}, clock_);
  SystemSettings system(mac_, store_, probes);
  EXPECT_EQ(WriteNetworkReport(mac_, system, {}, ""), "【网络】\r\n网卡：未读到\r\n系统代理：无\r\n");

  mac_.Answers["-rn -f inet"] = "default link#9 UCSI ipsec0\ndefault 192.168.1.1 UGSc en0\n";
  mac_.Edit([](State& state) {
    state.Services.resize(1);
    state.Services[0].Socks = {true, "2001:db8::1", 1080};
    state.Services[0].PacOn = true;
  });
  const int dead = FreePort();
  system.UseProxy(log_, dead);
  mac_.Edit([](State& state) { state.Services[0].SecureWeb = state.Services[0].Socks = {}; });
  const NetworkFacts facts{.Interfaces = {adapter("lo0", "127.0.0.1/8"), adapter("en0", "192.168.1.7/24"),
                                          adapter("awdl0", "fe80::1/64"), adapter("ipsec0", "fe80::2/64"),
                                          adapter("utun1", "172.19.0.1/30", 9000)},
                           .Connected = true,
                           .DefaultInterface = "en0",
                           .SystemDNS = {"a", "b"},
                           .DNSChoice = "d c",
                           .HelloStatus = "H：-"};
  EXPECT_EQ(WriteNetworkReport(mac_, system, facts, " one \n\ntwo\r\n"),
            fmt::format("【网络】\r\n"
                        "网卡：en0 · Wi-Fi · 192.168.1.7 · 网关 192.168.1.1 · 默认路由\r\n"
                        "网卡：ipsec0 · 虚拟（utun / VPN） · 无 IPv4\r\n"
                        "网卡：utun1 · 虚拟（utun / VPN） · 172.19.0.1 · 本软件的虚拟网卡\r\n"
                        "N：en0 · 0\r\n系统 DNS：a，b\r\nD：d c\r\n"
                        "连接前的系统代理（断开后还原）：Wi-Fi PAC，Wi-Fi SOCKS [2001:db8::1]:1080\r\n"
                        "系统代理：Wi-Fi HTTP 127.0.0.1:{}（没有程序监听）\r\n"
                        "H：-\r\none\r\ntwo\r\n",
                        dead));
}

proxy::ConnectionInfo connection(const std::string& host, int second, Texts chain = {},
                                 std::string process = {}) {
  return {.Meta = {.Destination = *proxy::Address::From(host, 443)},
          .ProcessPath = process,
          .Start = Time(1s * second),
          .Chain = chain};
}

TEST(ActivityTest, ShowsTheUsersOwnConnectionsNewestFirst) {
  proxy::ConnectionLists lists{
      .Open = {connection("2001:db8::1", 1, {"fenwa-direct"}), connection("API.Panel.example", 2),
               connection("a.example", 3, {}, "/opt/Fenwa-Core"),
               connection("notpanel.example", 4, {"fenwa-proxy", "HK 01", "家"}, "/usr/bin/curl")},
      .Closed = {connection("b.example", 5, {"block"})}};
  // Its client has finished sending, and may still read what the far end sends.
  lists.Open.push_back(connection("d.example", 6));
  lists.Open.back().ClientFinished = true;
  const auto list = [&] { return ListActivity(lists, "/bin/fenwa-core", {"panel.example"}); };
  Texts shown;
  for (const ConnItem& item : list())
    shown.push_back(fmt::format("{} {} {} {}", item.Host, item.Route, item.Process, item.Live));
  EXPECT_THAT(shown, ElementsAre("d.example:443 直连  true", "notpanel.example:443 HK 01 → 家 curl true",
                                 "[2001:db8::1]:443 直连  true", "b.example:443 block  false"));

  for (int second = 100; second < 500; ++second) lists.Open.push_back(connection("c.example", second));
  ASSERT_EQ(list().size(), 300u);
  EXPECT_EQ(list().back().CreatedAt, 200'000);
}

}  // namespace
}  // namespace fenwa::app
