#include "core/app/system/system_settings.h"

#include <chrono>

#include "base/json.h"
#include "core/app/system/cleared_proxy.h"
#include "fixtures.h"

namespace fenwa::app {
namespace {

using platform::standin::NetworkService;
using State = TestMac::State;

const Texts kTunnelServers{"223.5.5.5", "119.29.29.29"};

class SystemSettingsTest : public UserTest {
 protected:
  SystemSettingsTest() {
    mac_.Edit([](State& state) {
      state.Services[0].Web = {true, "proxy.corp.example", 8080};
      state.Services[0].Dns = {"10.0.0.53", "10.0.0.54"};
      state.Services[1].PacOn = true;
      state.Services[1].PacUrl = "http://pac.corp.example/proxy.pac";
      state.Services[1].Discovery = true;
      state.Services.push_back({.Name = "Off", .Device = "en2", .Enabled = false});
      state.Services.push_back({.Name = "VPN"});
    });
    original_ = inForce();
  }

  // A proxy that is off may keep any address.
  std::string inForce() const {
    auto services = mac_.Read().Services;
    for (auto& service : services) {
      for (auto* proxy : {&service.Web, &service.SecureWeb, &service.Socks}) {
        if (!proxy->On) *proxy = {};
      }
    }
    return json::Encode(services);
  }

  bool usesCore(size_t index, int port) const {
    const auto service = mac_.Read().Services.at(index);
    const platform::standin::ManualProxy core{true, "127.0.0.1", port};
    return service.Web == core && service.SecureWeb == core && service.Socks == core && !service.PacOn &&
           !service.Discovery;
  }

  void restartCore() {
    system_.emplace(mac_, store_, probes_);
    probes_.ReleaseSystemDNS();
  }

  TestMac mac_;
  config::DnsProbes probes_{{.ResolvConf = folder_.Write("resolv.conf", "nameserver 192.168.1.1\n")}, clock_};
  std::optional<SystemSettings> system_{std::in_place, mac_, store_, probes_};
  std::string original_;
};

TEST_F(SystemSettingsTest, KeepsTheFirstSavedValuesThroughEveryKindOfReconnect) {
  system_->UseProxy(log_, 1001);
  EXPECT_TRUE(usesCore(0, 1001) && usesCore(1, 1001));
  EXPECT_FALSE(usesCore(2, 1001) || usesCore(3, 1001));
  system_->UseProxy(log_, 1002);
  EXPECT_TRUE(usesCore(0, 1002));

  system_->UseTunnel(log_);
  EXPECT_EQ(mac_.WiFi().Web.Server, "proxy.corp.example");
  EXPECT_EQ(mac_.WiFi().Dns, kTunnelServers);
  const auto commands = mac_.Read().Commands;
  system_->UseTunnel(log_);
  EXPECT_EQ(mac_.Read().Commands, commands);

  system_->UseProxy(log_, 1003);
  EXPECT_THAT(mac_.WiFi().Dns, ElementsAre("10.0.0.53", "10.0.0.54"));
  restartCore();
  system_->UseProxy(log_, 1004);

  system_->Restore(log_, [] { return true; });
  EXPECT_TRUE(usesCore(0, 1004));
  system_->Restore(log_);
  EXPECT_EQ(inForce(), original_);
  EXPECT_FALSE(system_->SavedProxies() || system_->SavedDNS());
  EXPECT_THAT(logged(), IsEmpty());
}

TEST_F(SystemSettingsTest, GivesBackNoLocalProxyThatIsDeadOrItsOwn) {
  OtherProgram stays, quits, core;
  mac_.Edit([&](State& state) {
    NetworkService& wifi = state.Services[0];
    wifi.Web = {true, "127.0.0.1", stays.Port};
    wifi.SecureWeb = {true, "localhost", quits.Port};
    wifi.Socks = {true, "127.0.0.1", core.Port};
    state.Services[1].PacUrl = "http://" + quits.Address() + "/pac";
  });
  system_->UseProxy(log_, core.Port);
  quits.Quit();
  system_->Restore(log_);

  EXPECT_EQ(mac_.WiFi().Web, (platform::standin::ManualProxy{true, "127.0.0.1", stays.Port}));
  EXPECT_EQ(mac_.WiFi().SecureWeb, (platform::standin::ManualProxy{false, "localhost", quits.Port}));
  EXPECT_FALSE(mac_.WiFi().Socks.On);
  EXPECT_FALSE(mac_.Read().Services[1].PacOn);
}

TEST_F(SystemSettingsTest, ChangesNothingWithoutABackup) {
  std::filesystem::create_directories(folder_ / "proxy-backup.bin/in the way");
  std::filesystem::create_directories(folder_ / "dns-backup.bin/in the way");
  system_->UseProxy(log_, 1001);
  system_->UseTunnel(log_);
  EXPECT_EQ(inForce(), original_);

  mac_.Break({"-listnetworkserviceorder"});
  system_->UseProxy(log_, 1001);
  system_->UseTunnel(log_);
  EXPECT_THAT(logged(), ElementsAre(HasSubstr("保存系统代理设置失败："), HasSubstr("保存 DNS 设置失败："),
                                    "设置系统代理失败：没有找到网络服务"));
}

TEST_F(SystemSettingsTest, AServiceStaysSavedUntilItHasItsProxyBack) {
  system_->UseProxy(log_, 1001);
  mac_.Break({"-setwebproxy Wi-Fi"});
  system_->Restore(log_);
  EXPECT_THAT(system_->SavedProxies().value().Services, ElementsAre(::testing::Key("Wi-Fi")));
  system_->UseProxy(log_, 1002);
  EXPECT_TRUE(usesCore(1, 1002));
  EXPECT_THAT(logged(),
              ElementsAre(HasSubstr("还原系统代理失败：Wi-Fi "), HasSubstr("还原系统代理失败：Wi-Fi "),
                          HasSubstr("设置系统代理失败：Wi-Fi ")));

  mac_.Break({});
  system_->Restore(log_);
  EXPECT_EQ(inForce(), original_);
}

TEST_F(SystemSettingsTest, AKindThatCouldNotBeReadIsNotLeftPointingAtTheCore) {
  mac_.Break({"-getsecurewebproxy Wi-Fi"});
  system_->UseProxy(log_, 1001);
  EXPECT_TRUE(usesCore(0, 1001));
  EXPECT_FALSE(system_->SavedProxies().value().Services.at("Wi-Fi").Manual.contains("secureweb"));

  mac_.Break({});
  system_->Restore(log_);
  EXPECT_EQ(inForce(), original_);
  EXPECT_FALSE(system_->SavedProxies());
}

TEST_F(SystemSettingsTest, AServiceStaysSavedUntilItHasItsDnsBackEvenWhileItIsNotListed) {
  system_->UseTunnel(log_);
  NetworkService unplugged;
  mac_.Edit([&](State& state) {
    unplugged = state.Services[0];
    state.Services.erase(state.Services.begin());
  });
  system_->Restore(log_);
  EXPECT_THAT(logged(), ElementsAre(HasSubstr("还原 DNS 失败：Wi-Fi ")));
  // The backup that is left does not mean that the tunnel's DNS is in place.
  EXPECT_FALSE(system_->FollowNetwork(log_));
  EXPECT_THAT(mac_.Read().Services[0].Dns, IsEmpty());

  system_->UseTunnel(log_);
  mac_.Edit([&](State& state) { state.Services.insert(state.Services.begin(), unplugged); });
  system_->Restore(log_);
  EXPECT_EQ(inForce(), original_);
}

TEST_F(SystemSettingsTest, TheTunnelHoldsTheRealResolversAndSuspendsLocalProxies) {
  OtherProgram stays, quits;
  mac_.Edit([&](State& state) {
    state.Services[0].SecureWeb = {true, "127.0.0.1", quits.Port};
    state.Services[0].Socks = {true, "127.0.0.1", stays.Port};
    state.Services[1].Dns = kTunnelServers;  // As a crash that lost its backup would leave it.
  });
  system_->UseTunnel(log_);
  folder_.Write("resolv.conf", "nameserver 223.5.5.5\n");
  EXPECT_THAT(probes_.SystemDNS(), ElementsAre("192.168.1.1"));
  restartCore();
  system_->UseTunnel(log_);
  EXPECT_THAT(probes_.SystemDNS(), ElementsAre("192.168.1.1"));
  EXPECT_TRUE(mac_.WiFi().Web.On);
  EXPECT_FALSE(mac_.WiFi().SecureWeb.On || mac_.WiFi().Socks.On);

  quits.Quit();
  system_->Restore(log_);
  EXPECT_TRUE(mac_.WiFi().Socks.On);
  EXPECT_FALSE(mac_.WiFi().SecureWeb.On);
  EXPECT_THAT(mac_.Read().Services[1].Dns, IsEmpty());
  EXPECT_THAT(probes_.SystemDNS(), ElementsAre("223.5.5.5"));
}

TEST_F(SystemSettingsTest, TakesInServicesThatAppear) {
  const NetworkService phone{
      .Name = "iPhone USB", .Device = "en5", .Web = {true, "10.1.1.1", 3128}, .Dns = {"10.1.1.2"}};
  for (const bool tunnel : {false, true}) {
    tunnel ? system_->UseTunnel(log_) : system_->UseProxy(log_, 1001);
    mac_.Edit([&](State& state) { state.Services.push_back(phone); });
    system_->FollowNetwork(log_);
    EXPECT_EQ(usesCore(4, 1001), !tunnel);
    EXPECT_EQ(mac_.Read().Services[4].Dns == kTunnelServers, tunnel);

    restartCore();
    system_->Restore(log_);
    EXPECT_EQ(mac_.Read().Services[4].Web, phone.Web);
    EXPECT_EQ(mac_.Read().Services[4].Dns, phone.Dns);
    mac_.Edit([](State& state) { state.Services.pop_back(); });
  }
}

TEST_F(SystemSettingsTest, FollowsTheRealDnsOfThePrimaryService) {
  const auto moveTo = [&](const std::string& device, Texts dhcp) {
    mac_.Answers["-rn -f inet"] =
        "Destination Gateway Flags Netif\ndefault link#9 UCS utun3\ndefault 10.0.0.1 UGSc " + device;
    mac_.Edit([&](State& state) { state.Services[1].DhcpDns = dhcp; });
    return system_->FollowNetwork(log_);
  };
  EXPECT_FALSE(moveTo("en1", {"10.0.0.1"}));
  system_->UseTunnel(log_);
  EXPECT_FALSE(moveTo("en1", {"192.168.1.1"}));
  EXPECT_FALSE(moveTo("en1", {"198.18.0.2"}));
  EXPECT_TRUE(moveTo("en1", {"10.0.0.1", "198.18.0.2"}));
  EXPECT_THAT(probes_.SystemDNS(), ElementsAre("10.0.0.1"));
  EXPECT_FALSE(moveTo("en1", {"10.0.0.1"}));
  EXPECT_TRUE(moveTo("en0", {}));
  EXPECT_THAT(probes_.SystemDNS(), ElementsAre("10.0.0.53", "10.0.0.54"));
}

TEST_F(SystemSettingsTest, SwitchesOffDeadLocalProxiesAndTellsOfItOnce) {
  const OtherProgram live;
  const int dead = FreePort();
  mac_.Edit([&](State& state) {
    state.Services[0].Socks = {true, "127.0.0.1", live.Port};
    state.Services[1].PacUrl = fmt::format("http://[::1]:{}/pac", dead);
    state.Services[2].Web = {true, "LocalHost", dead};
  });
  ClearedProxy cleared(*system_);
  cleared.ClearDeadLocalProxy();
  cleared.ClearDeadLocalProxy();

  const auto services = mac_.Read().Services;
  EXPECT_TRUE(services[0].Web.On && services[0].Socks.On);
  EXPECT_FALSE(services[1].PacOn || services[2].Web.On);
  EXPECT_EQ(cleared.Take(), fmt::format("LocalHost:{}", dead));
  EXPECT_EQ(cleared.Take(), "");
}

TEST_F(SystemSettingsTest, AConfigurationScriptIsSoughtAtThePortOfItsScheme) {
  const std::pair<const char*, const char*> cases[] = {{"https://127.0.0.1/pac", "127.0.0.1:443"},
                                                       {"http://localhost/pac", "localhost:80"},
                                                       {"https://[::1]:8443", "[::1]:8443"},
                                                       {"wpad/pac", "wpad:80"},
                                                       {"", ""}};
  for (const auto& entry : cases) {
    mac_.Edit([&](State& state) { state.Services[1].PacUrl = entry.first; });
    EXPECT_EQ(NetworkSetup(mac_).AutoConfig("Ethernet"), entry.second);
  }
}

TEST_F(SystemSettingsTest, FindsAnotherProgramsProxyAlsoBehindItsOwn) {
  OtherProgram web, socks, core;
  mac_.Edit([&](State& state) {
    state.Services[0].Web = {true, "127.0.0.1", web.Port};
    state.Services[0].Socks = {true, "127.0.0.1", socks.Port};
  });
  EXPECT_EQ(system_->OtherProxy(0), "http://" + web.Address());
  system_->UseProxy(log_, core.Port);
  web.Quit();
  EXPECT_EQ(system_->OtherProxy(core.Port), "socks5://" + socks.Address());
  socks.Quit();
  EXPECT_EQ(system_->OtherProxy(core.Port), "");
  // Asked for a user who is not the connected one.
  EXPECT_EQ(system_->OtherProxy(0), "");
}

// In a network of the test's own, where the hosts file knows "live.lan.test" and the one DNS server takes
// every question and answers none.
TEST_F(SystemSettingsTest, AProxyNameThatTheResolverDoesNotAnswerCostsNoMoreThanItsTime) {
  SKIP_UNLESS(EnterPrivateNetwork());
  const BoundFile hosts(folder_.Write("hosts", "127.0.0.1 live.lan.test\n"), "/etc/hosts");
  const BoundFile resolvConf(folder_.Write("resolv.conf", "nameserver 127.0.0.1\noptions timeout:3\n"),
                             "/etc/resolv.conf");
  ASSERT_TRUE(hosts.Bound());
  ASSERT_TRUE(resolvConf.Bound());
  const UniqueFd silent(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0));
  const platform::SocketAddress dns(*IP::Parse("127.0.0.1"), 53);
  ASSERT_EQ(bind(silent.Get(), dns.Data(), dns.Size()), 0);
  const auto questions = [&] {
    int count = 0;
    for (char message[512]; recv(silent.Get(), message, sizeof message, 0) > 0;) ++count;
    return count;
  };

  const OtherProgram proxy;
  mac_.Edit([&](State& state) {
    state.Services[0].Web = {true, "silent.lan.test", proxy.Port};
    state.Services[0].Socks = {true, "live.lan.test", proxy.Port};
  });
  const std::string live = fmt::format("socks5://live.lan.test:{}", proxy.Port);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(system_->OtherProxy(0), live);
  EXPECT_GT(questions(), 0);
  // Asked again while the first lookup is still going, it waits for that one and sends no question.
  EXPECT_EQ(system_->OtherProxy(0), live);
  EXPECT_EQ(questions(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

}  // namespace
}  // namespace fenwa::app
