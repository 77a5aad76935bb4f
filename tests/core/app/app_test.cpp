#include "core/app/app.h"

#include <unistd.h>

#include <future>

#include "base/json.h"
#include "core/config/tags.h"
#include "fixtures.h"
#include "support/sandbox/sandbox.h"
#include "support/uplink.h"

namespace fenwa::app {
namespace {

using ::testing::Contains;
using ::testing::Not;

// The whole application object of a signed-in user, with the real engine and the sandbox's real servers.
class AppTest : public UserTest {
 protected:
  void SetUp() override {
    // As root each case gets a loopback of its own: cases run side by side would race for the usual ports.
    SKIP_UNLESS(EnterPrivateNetworkAsRoot());
    start({.RunNodes = true});
  }

  void start(const SandboxOptions& where) {
    sandbox_.emplace(where);
    setenv("SSL_CERT_FILE", sandbox_->Info().CaFile.c_str(), 1);
    clock_.Advance(std::chrono::system_clock::now() - clock_.Now());  // For the sandbox's certificates.
    tenant_ = Must(tenant::Parse(sandbox_->TenantJson()));
    machine_.emplace(tenant_, mac_, store_, true, clock_);
    machine_->Elevated = false;
    engine_.emplace(machine_->EngineClaim, machine_->Hello, log_);
    app_.emplace(*machine_, store_, *engine_, log_);
    app_->Start();
    Must(app_->accounts().Login({}, sandbox_->Info().Email, sandbox_->Info().Password));
    ASSERT_TRUE(Eventually([&] {
      const Nodes nodes = app_->Nodes();
      return !nodes.Updating && !nodes.Testing && !nodes.Latency.empty();
    }));
  }

  Connection& connection() { return app_->connection(); }
  const std::string& node(size_t index) const { return sandbox_->Info().Nodes.at(index).Name; }
  std::string inUse() const { return engine_->Outbound(config::kProxy).value().Current(); }
  bool proxyOn() const { return mac_.WiFi().Web.On; }
  Prefs savedPrefs() { return Preferences(store_).Get(); }
  void changeSubscription() { sandbox_->Set("subscription/rules", R"(["DOMAIN,www.example.test,REJECT"])"); }

  // Whether the site answers through the port at which the system proxy points.
  bool fetch() const {
    ChildProcess curl({"curl", "-fsS", "--noproxy", "", "-x",
                       fmt::format("127.0.0.1:{}", mac_.WiFi().Web.Port), sandbox_->Info().SiteUrl});
    return curl.Wait() == 0;
  }
  // The route of a new connection to the site, as the activity page shows it.
  std::string routeOfFetch() { return fetch() ? app_->Connections().at(0).Route : "(failed)"; }
  [[nodiscard]] bool inTime(const std::function<bool()>& condition) {
    return Eventually([&] { return condition() || (clock_.Advance(1s), false); }, 120s);
  }

  std::optional<Uplink> uplink_;
  std::optional<Sandbox> sandbox_;
  TestMac mac_;
  tenant::Config tenant_;
  std::optional<Machine> machine_;
  std::optional<engine::Engine> engine_;
  std::optional<App> app_;
};

TEST_F(AppTest, ConnectsSwitchesInPlaceAndDisconnects) {
  EXPECT_FALSE(connection().SelectNode(node(1)));
  const Error refusal = connection().Connect(node(0), "Global", true).error();
  EXPECT_EQ(refusal.Kind, "elevation");
  EXPECT_EQ(json::Encode(savedPrefs()),
            fmt::format(R"({{"selected":"{}","mode":"rule","tun":true,"tun_chosen":true}})", node(0)));

  Must(connection().Connect(node(0), "rule", false));
  // What the next start of the core wants.
  EXPECT_FALSE(savedPrefs().TUN);
  EXPECT_EQ(routeOfFetch(), node(0));
  EXPECT_TRUE(connection().SelectNode("gone"));
  EXPECT_EQ(inUse(), config::kAuto);
  EXPECT_TRUE(connection().SelectNode(node(1)));
  EXPECT_EQ(savedPrefs().Selected, node(1));

  // The same engine, as its list of connections shows, and no tool has run.
  const auto commands = mac_.Read().Commands;
  Must(connection().Connect(node(1), "global", false));
  EXPECT_EQ(mac_.Read().Commands, commands);
  EXPECT_EQ(routeOfFetch(), node(1));
  EXPECT_EQ(app_->Connections().size(), 2u);

  Must(connection().Connect(node(1), "global", false));
  EXPECT_THAT(app_->Connections(), IsEmpty());
  EXPECT_EQ(mac_.WiFi().Web.Port, connection().Port());

  connection().Disconnect();
  EXPECT_FALSE(connection().Connected() || proxyOn());
  Must(connection().ConnectSaved([] { return false; }));
  EXPECT_FALSE(connection().Connected());
  Must(connection().ConnectSaved());
  EXPECT_EQ(routeOfFetch(), node(1));
}

TEST_F(AppTest, AFailedRestartGivesTheSettingsBack) {
  const uint16_t port = FreePort();
  Must(connection().Connect(node(0), "rule", false));
  Must(app_->advanced().Save({.LanShare = true, .LanPort = port}));
  const std::string taken = fmt::format("局域网共享端口 {} 已被其他程序占用", port);

  // Found taken beforehand, the port costs nothing.
  std::optional<OtherProgram> squatter(port);
  EXPECT_EQ(ErrorOf(connection().CheckLanPort(port)),
            fmt::format("端口 {} 已被其他程序占用，请换一个端口", port));
  EXPECT_THAT(ErrorOf(connection().Reconnect()), HasSubstr(taken));
  EXPECT_TRUE(fetch());
  squatter.reset();

  // The firewall is asked between that check and the start.
  mac_.Before = [&](const std::string& arguments) {
    if (arguments == "--getglobalstate") squatter.emplace(port);
  };
  EXPECT_THAT(ErrorOf(connection().Reconnect()), HasSubstr(taken));
  EXPECT_FALSE(connection().Connected() || proxyOn());
  EXPECT_THAT(logged(), Contains(HasSubstr("连接失败：" + taken)));
}

TEST_F(AppTest, ItsOwnLanPortCountsAsFree) {
  const uint16_t port = FreePort();
  Must(app_->advanced().Save({.LanShare = true, .LanPort = port}));
  Must(connection().Connect(node(0), "rule", false));
  EXPECT_TRUE(testing::Listening(port));
  EXPECT_TRUE(connection().CheckLanPort(port));
  EXPECT_EQ(ErrorOf(connection().CheckLanPort(65536 + port)), "端口号要在 1–65535 之间");
  Must(connection().Reconnect());
}

TEST_F(AppTest, NoReconnectUndoesADisconnectThatCameFirst) {
  Must(connection().Connect(node(0), "rule", false));
  // A slow reconnect keeps the engine running while the others line up behind it.
  std::future<void> disconnect;
  std::future<Result<>> late;
  std::once_flag once;
  mac_.Before = [&](const std::string&) {
    std::call_once(once, [&] {
      disconnect = std::async(std::launch::async, [&] { connection().Disconnect(); });
      EXPECT_EQ(disconnect.wait_for(100ms), std::future_status::timeout);
      late = std::async(std::launch::async, [&] { return app_->router().SetMode(""); });
      EXPECT_EQ(late.wait_for(100ms), std::future_status::timeout);
    });
  };
  Must(connection().Reconnect());
  disconnect.get();
  Must(late.get());
  EXPECT_FALSE(connection().Connected() || proxyOn());
}

TEST_F(AppTest, ANodeChosenDuringAReconnectIsKept) {
  Must(connection().Connect(node(0), "rule", false));
  Must(app_->advanced().Save({.LanShare = true, .LanPort = FreePort()}));
  // The firewall is asked after the choices have been read, while the old engine still runs.
  mac_.Before = [&](const std::string& arguments) {
    if (arguments == "--getglobalstate") connection().SelectNode(node(1));
  };
  Must(connection().Reconnect());
  EXPECT_EQ(savedPrefs().Selected, node(1));
  EXPECT_EQ(inUse(), node(1));
}

TEST_F(AppTest, OnlyAChangedSubscriptionReconnects) {
  Must(connection().Connect(node(0), "rule", false));
  ASSERT_TRUE(fetch());
  sandbox_->Inject({.Path = "client/subscribe", .Status = 500});
  EXPECT_EQ(ErrorOf(app_->updates().Update({})), "节点更新失败，已保留原节点，请重试");
  EXPECT_EQ(app_->Nodes().LastError, "节点更新失败，已保留原节点，请重试");
  sandbox_->Lift();

  EXPECT_EQ(app_->updates().Update({}), false);
  EXPECT_EQ(app_->Nodes().LastError, "");
  EXPECT_THAT(app_->Connections(), Not(IsEmpty()));

  changeSubscription();
  EXPECT_EQ(app_->updates().Update({}), true);
  EXPECT_TRUE(connection().Connected());
  EXPECT_FALSE(fetch());

  sandbox_->RevokeSignIns();
  EXPECT_EQ(ErrorOf(app_->updates().Update({})), "登录已过期，请重新登录");
  EXPECT_FALSE(app_->session().LoggedIn() || connection().Connected() || proxyOn());
}

TEST_F(AppTest, AnUpdateThatEndsAfterSignOutStoresAndReconnectsNothing) {
  Must(connection().Connect(node(0), "rule", false));
  changeSubscription();
  sandbox_->ForgetReceived();
  sandbox_->Inject({.Path = "client/subscribe", .Hold = true});
  app_->updates().StartForced();
  ASSERT_TRUE(sandbox_->AwaitReceived("client/subscribe"));
  app_->session().Logout();
  sandbox_->Lift();
  ASSERT_TRUE(Eventually([&] { return !app_->updates().Running(); }));

  EXPECT_THAT(json::Encode(app_->Nodes()), ::testing::StartsWith(R"({"nodes":null,"updated_at":0,)"));
  EXPECT_FALSE(store_.Read("sub.bin") || connection().Connected());
  EXPECT_EQ(ErrorOf(connection().ConnectSaved()), "not signed in");
}

TEST_F(AppTest, RepeatedFailuresNoticeASubscriptionThatWasResetElsewhere) {
  Must(connection().Connect(node(0), "rule", false));
  const std::string before = app_->Nodes().Subscription.TokenHash;
  sandbox_->Set("user/subscription_token", R"("another")");
  sandbox_->Stop(node(0));
  sandbox_->ForgetReceived();
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(fetch());
  EXPECT_THAT(sandbox_->Received("user/getSubscribe"), IsEmpty());
  EXPECT_FALSE(fetch());
  EXPECT_TRUE(Eventually([&] { return app_->Nodes().Subscription.TokenHash != before; }));
}

TEST_F(AppTest, TrafficMovesToABackupWhileTheNodesServerIsDown) {
  Must(connection().Connect(node(0), "rule", false));
  app_->failover().SetBackups({node(1)}, true);
  sandbox_->Stop(node(0));
  EXPECT_FALSE(fetch());
  ASSERT_TRUE(inTime([&] { return app_->Nodes().Active == node(1); }));
  EXPECT_EQ(routeOfFetch(), node(1));

  // A new engine begins on the user's node, which must then be the one that is checked.
  sandbox_->Set("subscription/rules", R"(["MATCH,PROXY"])");
  EXPECT_EQ(app_->updates().Update({}), true);
  ASSERT_TRUE(inTime([&] { return inUse() == node(1); }));

  sandbox_->Start(node(0));
  ASSERT_TRUE(inTime([&] { return app_->Nodes().Active.empty(); }));
  EXPECT_EQ(routeOfFetch(), node(0));
}

TEST_F(AppTest, MeasuresAndPicksWithoutAConnection) {
  sandbox_->Stop(node(2));
  ASSERT_TRUE(app_->latency().Test());
  ASSERT_TRUE(Eventually([&] { return !app_->Nodes().Testing && !app_->Nodes().AutoPick.empty(); }));
  const Nodes nodes = app_->Nodes();
  EXPECT_EQ(nodes.Latency.at(node(2)), 0);
  EXPECT_GT(nodes.Latency.at(node(0)), 0);
  EXPECT_EQ(nodes.AutoNow, "");
  Must(connection().Connect("", "rule", false));
  EXPECT_TRUE(Eventually([&] { return app_->Nodes().AutoNow == app_->Nodes().AutoPick && fetch(); }));
}

TEST_F(AppTest, RouterModeCanOnlyBeSwitchedOff) {
  RouterMode& router = app_->router();
  EXPECT_EQ(ErrorOf(router.SetMode("bypass")), "只有 Linux 路由器支持");
  EXPECT_EQ(ErrorOf(router.SetMode("Main")), "路由模式只能是主路由或旁路由");
  EXPECT_EQ(ErrorOf(router.SetWay("TUN")), "方式只能是自动、TUN 或 TPROXY");
  EXPECT_THAT(ErrorOf(router.SetWay("tproxy")), HasSubstr("不支持 TPROXY"));
  Must(router.SetWay("tun"));
  EXPECT_EQ(json::Encode(router.State()),
            R"({"supported":false,"firmware":"","lan":null,"detected":"","tproxy":false,)"
            R"("reason":"只有 Linux 路由器支持","mode":"","way":"tun"})");
}

class AppOnlineTest : public AppTest {
 protected:
  void SetUp() override {
    SKIP_UNLESS(EnterPrivateNetwork());
    uplink_.emplace();
    start({.RunNodes = true, .Address = Uplink::kIpv4, .Launcher = uplink_->Beyond()});
  }
};

TEST_F(AppOnlineTest, TakesAnyPortWhenItsOwnAreTakenAndKeepsIt) {
  std::vector<OtherProgram> others;
  for (uint16_t port = 17890; port < 17900; ++port) others.emplace_back(port);
  Must(connection().Connect(node(0), "rule", false));
  const int port = connection().Port();
  EXPECT_TRUE(fetch());
  others.pop_back();
  Must(connection().Reconnect());
  EXPECT_EQ(connection().Port(), port);
  connection().Disconnect();
  Must(connection().ConnectSaved());
  EXPECT_EQ(connection().Port(), 17899);
}

TEST_F(AppOnlineTest, ARefusedTunnelIsNotTriedByALaterReconnect) {
  Must(connection().Connect(node(0), "rule", false));
  EXPECT_EQ(connection().Connect(node(0), "rule", true).error().Kind, "elevation");
  Must(connection().Reconnect());
  EXPECT_FALSE(connection().OurTunnel());
  EXPECT_TRUE(fetch());
}

TEST_F(AppOnlineTest, ReconnectsPastAnotherProgramsTunnel) {
  Must(connection().Connect(node(0), "rule", false));
  RunToEnd({"sh", "-ec",
            "ip tuntap add dev utun9 mode tun; ip addr add 10.8.0.2/24 dev utun9; ip link set utun9 up\n"
            "ip route add 0.0.0.0/1 dev utun9; ip route add 128.0.0.0/1 dev utun9"});
  ASSERT_TRUE(inTime([&] { return std::ranges::count(logged(), "网络变化，已重新连接") == 1; }));
  EXPECT_EQ(routeOfFetch(), node(0));
  EXPECT_THAT(app_->FindConflicts().TUN, ElementsAre("utun9"));
}

TEST_F(AppOnlineTest, ItsOwnTunnelIsNoConflictAndNoObstacleToMeasuring) {
  machine_->Elevated = true;
  Must(connection().Connect(node(0), "global", true));
  EXPECT_EQ(connection().Port(), 0);
  EXPECT_THAT(app_->FindConflicts().TUN, IsEmpty());
  EXPECT_THAT(app_->NetworkReport(""), HasSubstr("本软件的虚拟网卡"));
  EXPECT_EQ(machine_->Network.Bypassing(), std::nullopt);

  // The tunnel itself would accept a connection to anything.
  sandbox_->Stop(node(2));
  ASSERT_TRUE(app_->latency().Test());
  ASSERT_TRUE(Eventually([&] { return !app_->Nodes().Testing; }));
  EXPECT_EQ(app_->Nodes().Latency.at(node(2)), 0);
  EXPECT_GT(app_->Nodes().Latency.at(node(1)), 0);
  EXPECT_EQ(app_->updates().Update({}), false);
}

}  // namespace
}  // namespace fenwa::app
