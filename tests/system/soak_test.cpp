#include <random>

#include <fmt/format.h>

#include "base/text.h"
#include "echo_traffic.h"
#include "system_test.h"

namespace fenwa::testing {
namespace {

using platform::standin::NetworkService;
using platform::standin::State;

constexpr Duration kStorm = 5s;

// No seed would repeat a run, whose course is the scheduler's.
int roll(size_t sides) {
  thread_local std::mt19937 random(std::random_device{}());
  return static_cast<int>(random() % sides);
}

bool toss() { return roll(2) == 0; }

// Everything changes at once while traffic flows. After each such storm the core must be in one of its proper
// states, and work. A sanitizer's report shows in the core's exit code.
class Soak : public SystemTest {
 protected:
  using Moves = std::vector<std::function<void()>>;

  void SetUp() override {
    SystemTest::SetUp();
    if (!sandbox_) return;
    traffic_.emplace(*uplink_, sandbox_->Info());
    core_.emplace(*sandbox_, CoreOptions{.Service = true});
    core_->SignIn();
    edit([](State& state) {
      state.Services[0].Web = {true, "192.0.2.8", 8080};
      state.Services[1].Dns = {"10.0.0.53"};
      state.Services[1].PacOn = state.Services[1].Discovery = true;
      state.Services[1].PacUrl = "http://pac.corp.example/proxy.pac";
    });
    original_ = settings();
  }

  void storm() {
    Tasks actors;
    // Each makes one of its moves after another, with pauses of up to `pause`.
    const auto act = [&](Duration pause, Moves moves) {
      actors.Go([pause, moves = std::move(moves)](const Context& ctx) {
        while (Clock::System().Sleep(ctx, pause * roll(100) / 100))
          EXPECT_NO_THROW(moves[roll(moves.size())]());
      });
    };
    for (int i = 0; i < 3; ++i) act(50ms, flows());
    for (int i = 0; i < 2; ++i) act(1s, userMoves());
    act(100ms, glances());
    act(4s, providerMoves());
    act(4s, networkMoves());  // The core reacts only to a network that has held still for two seconds.
    Clock::System().Sleep({}, kStorm);
  }

  void calm() {
    shell("ip link del utun9");
    for (const SandboxProxy& each : sandbox_->Info().Nodes) sandbox_->Start(each.Name);
    ASSERT_TRUE(Eventually([&] { return settingsFitState(); }))
        << core_->Must(protocol::kStatus).Body << core_->Must(protocol::kNodes).Body << settings();

    // The core may find out only now that the storm has ended its sign-in.
    const auto carries = [&] {
      if (core_->Must(protocol::kStatus).Text("state") == "stopped") {
        core_->SignIn();
        core_->Must(protocol::kConnect, connectBody(toss()));
      }
      return traffic_->Stream(proxyPort(), 1 << 16);
    };
    ASSERT_TRUE(Eventually(carries, 60s)) << core_->Must(protocol::kLogsExport).Body;
  }

  // What the user has set. A proxy that is off may keep any address.
  std::string settings() const {
    auto services = core_->System().Read().Services;
    for (NetworkService& service : services) {
      service.Enabled = true;
      service.DhcpDns.clear();
      for (auto* proxy : {&service.Web, &service.SecureWeb, &service.Socks}) {
        if (!proxy->On) *proxy = {};
      }
    }
    return json::Encode(services);
  }

  std::optional<EchoTraffic> traffic_;
  std::string original_;

 private:
  bool settingsFitState() const {
    const Reply status = core_->Must(protocol::kStatus);
    if (status.Text("state") == "stopped") return settings() == original_;
    if (status.Text("state") != "running" || status.At("logged_in") != "true") return false;
    if (status.At("tun") != core_->Must(protocol::kNodes).At("tun")) return false;
    const NetworkService wifi = core_->System().Read().Services[0];
    if (status.At("tun") == "true") return !wifi.Dns.empty() && !wifi.Socks.On && wifi.Web.Port == 8080;
    return wifi.Dns.empty() && wifi.Web.On && std::to_string(wifi.Web.Port) == status.At("port");
  }

  Moves flows() {
    return {[this] { traffic_->Stream(proxyPort(), 1 + roll(2000)); },
            [this] { traffic_->Stream(proxyPort(), 1 + roll(2 << 20)); },
            [this] { traffic_->Datagram(proxyPort(), 1 + roll(1200)); }};
  }

  Moves userMoves() {
    const auto connect = [this] {
      call(protocol::kConnect,
           {{"node", anyChoice()}, {"mode", toss() ? "rule" : "global"}, {"tun", toss()}});
    };
    const auto setRule = [this] {
      const std::string targets[] = {"direct", "proxy", "node:" + anyNode()};
      const json::Object rule{{"type", "DOMAIN-SUFFIX"}, {"value", "test"}, {"target", targets[roll(3)]}};
      call(protocol::kRulesAdd, {{"rules", json::Array{rule}}, {"replace", toss()}});
    };
    const auto setBackups = [this] {
      call(protocol::kPrefs, {{"node", anyChoice()}, {"backups", json::Array{anyNode(), anyNode()}}});
    };
    const auto signInAnew = [this, connect] {
      call(protocol::kLogout);
      call(protocol::kLogin, {{"email", sandbox_->Info().Email}, {"password", sandbox_->Info().Password}});
      call(protocol::kNodesUpdate);
      connect();
    };
    return {connect,
            connect,
            connect,
            setRule,
            setBackups,
            signInAnew,
            [this] { call(protocol::kDisconnect); },
            [this] { call(protocol::kSelect, {{"node", anyChoice()}}); },
            [this] { call(protocol::kLatency); },
            [this] { call(protocol::kSetAdvanced, {{"lan_share", toss()}}); },
            [this] { call(protocol::kLogsVerbose, {{"on", toss()}}); },
            [this] { call(protocol::kConnectionsClose); }};
  }

  Moves glances() {
    Moves moves;
    for (const auto route :
         {protocol::kHello, protocol::kTraffic, protocol::kNodes, protocol::kConnections,
          protocol::kConflicts, protocol::kAccount, protocol::kLogs, protocol::kLogsExport})
      moves.emplace_back([this, route] { call(route); });
    return moves;
  }

  Moves providerMoves() {
    const auto changeSubscription = [this] {
      sandbox_->Set("subscription/rules",
                    fmt::format(R"(["DOMAIN,{}.test,REJECT", "MATCH,PROXY"])", roll(100)));
      call(protocol::kNodesUpdate);
    };
    return {changeSubscription, changeSubscription, [this] { sandbox_->Stop(anyNode()); },
            [this] { sandbox_->RevokeSignIns(); }};
  }

  Moves networkMoves() {
    const auto joinAnother = [this] {
      edit([](State& state) {
        state.Services[0].DhcpDns = {fmt::format("192.168.77.{}", 10 + roll(100))};
        state.Services[1].Enabled = toss();
      });
      shell("ip addr add 192.168.78.2/24 dev en0 || ip addr del 192.168.78.2/24 dev en0");
    };
    const auto dropOut = [] {
      shell("ip link set en0 down; ip link set en0 up; ip route add default via 192.168.77.1");
    };
    const auto otherTunnel = [] {
      shell(
          "ip link del utun9 && exit; ip tuntap add dev utun9 mode tun; ip addr add 10.8.0.2/24 dev utun9\n"
          "ip link set utun9 up; ip route add 0.0.0.0/1 dev utun9; ip route add 128.0.0.0/1 dev utun9");
    };
    return {joinAnother, joinAnother, dropOut, otherTunnel};
  }

  // In a storm any request may be refused, but none may go unanswered.
  void call(protocol::Route route, const json::Object& body = {}) const {
    const Reply reply = core_->Call(route, route.Method == "POST" ? json::Serialize(body) : "");
    EXPECT_THAT(reply.Status, ::testing::Not(::testing::AnyOf(0, 400))) << route.Path << " " << reply.Body;
  }
  void edit(const std::function<void(State&)>& change) const { Must(core_->System().Edit(change)); }
  static void shell(const std::string& script) { ChildProcess({"sh", "-c", script}).Wait(); }

  uint16_t proxyPort() const { return ParseInt(core_->Must(protocol::kStatus).At("port")).value(); }
  std::string anyNode() const { return node(roll(sandbox_->Info().Nodes.size())).Name; }
  std::string anyChoice() const { return roll(4) == 0 ? "" : anyNode(); }
};

// For longer than ctest waits, run the test program itself.
TEST_F(Soak, TrafficStaysWholeAndTheSettingsComeBack) {
  const char* seconds = std::getenv("FENWA_SOAK_SECONDS");
  const Instant end = Clock::System().Steady() + 1s * ParseInt(seconds ? seconds : "10").value();
  core_->Must(protocol::kConnect, connectBody(false));
  int storms = 0;
  do {
    storm();
    calm();
    ++storms;
  } while (!HasFailure() && Clock::System().Steady() < end);

  EXPECT_EQ(core_->Stop(), 0);
  EXPECT_EQ(settings(), original_);
  fmt::print("{} storms, {} MiB verified\n", storms, traffic_->BytesVerified() >> 20);
}

}  // namespace
}  // namespace fenwa::testing
