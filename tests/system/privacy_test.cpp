#include <poll.h>

#include <fmt/format.h>

#include "base/file.h"
#include "support/proxy/sockets.h"
#include "system_test.h"

namespace fenwa::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr uid_t kFirst = 4001;
constexpr uid_t kSecond = 4002;

class Privacy : public SystemTest {
 protected:
  uint16_t mixedPort() const { return core_->System().Read().Services[0].Web.Port; }
  // Through the system proxy, as a program of that user's.
  bool fetch(uid_t user = kFirst) const {
    return curl({"--noproxy", "", "-x", fmt::format("127.0.0.1:{}", mixedPort()), sandbox_->Info().SiteUrl},
                {.User = user});
  }
};

TEST_F(Privacy, TwoUsersShareNothingButTheOneConnection) {
  core_.emplace(*sandbox_, CoreOptions{.Service = true});
  const ControlClient first = core_->As(kFirst);
  const ControlClient second = core_->As(kSecond);
  core_->SignIn(first);
  first.Must(protocol::kAccount);
  first.Must(protocol::kRulesImport, R"({"text": "DOMAIN,private.example,直连"})");
  first.Must(protocol::kConnect, connectBody(false));
  ASSERT_TRUE(fetch());
  // The proxy covers the whole computer, but the other user's programs go out as if it did not.
  sandbox_->Stop(node().Name);
  ASSERT_FALSE(fetch());
  const auto count = [&] { return std::ranges::count(first.Must(protocol::kConnections).Body, '{'); };
  const auto listed = count();
  EXPECT_TRUE(fetch(kSecond));
  EXPECT_EQ(count(), listed);
  sandbox_->Start(node().Name);
  EXPECT_THAT(first.Must(protocol::kLogs).Body, HasSubstr(node().Name));
  EXPECT_EQ(first.Must(protocol::kConnections).Text("0/route"), node().Name);

  EXPECT_EQ(second.Must(protocol::kStatus).Text("state"), "stopped");
  EXPECT_EQ(second.Must(protocol::kAccount, "cached=1").Body, "null");
  EXPECT_EQ(second.Must(protocol::kNodes).At("nodes"), "null");
  EXPECT_EQ(second.Must(protocol::kAdvanced).At("nodes"), "null");
  EXPECT_EQ(second.Must(protocol::kRules).At("custom"), "[]");
  EXPECT_EQ(second.Must(protocol::kConnections).Body, "null");
  EXPECT_THAT(second.Must(protocol::kLogsExport).Body, Not(HasSubstr(node().Name)));

  core_->SignIn(second);
  EXPECT_EQ(second.Call(protocol::kConnect, connectBody(false)).Text("kind"), "busy");
  second.Must(protocol::kDisconnect);
  EXPECT_TRUE(core_->System().Read().Services[0].Web.On);
  EXPECT_TRUE(fetch());

  first.Must(protocol::kDisconnect);
  EXPECT_EQ(second.Must(protocol::kConnect, connectBody(false)).Text("state"), "running");
}

TEST_F(Privacy, NoSecretReachesALogTheExportOrAPlainFile) {
  core_.emplace(*sandbox_);
  core_->Must(protocol::kLogsVerbose, R"({"on": true})");
  core_->SignIn();
  core_->Must(protocol::kAccount);
  core_->Must(protocol::kSetAdvanced,
              R"({"chains": [{"id": "1", "exit": {"type": "socks5", "host": "exit.secret.test",
      "port": "1", "auth": true, "username": "me", "password": "exit-password"}}]})");
  core_->Must(protocol::kConnect, connectBody(false));
  ASSERT_TRUE(fetch());

  // Failures are what tempts a program to quote addresses and requests.
  sandbox_->Stop(node().Name);
  ASSERT_FALSE(fetch());
  sandbox_->Inject({.Path = "client/subscribe", .Lose = true});
  ASSERT_EQ(core_->Call(protocol::kNodesUpdate).Status, 422);
  core_->Must(protocol::kLatency);
  ASSERT_TRUE(Eventually([&] { return core_->Must(protocol::kNodes).At("testing") == "false"; }));

  std::map<std::string, std::string> places{{"logs", core_->Must(protocol::kLogs).Body},
                                            {"export", core_->Must(protocol::kLogsExport).Body}};
  EXPECT_THAT(places["export"], HasSubstr("节点更新失败"));
  EXPECT_THAT(places["export"], HasSubstr(node().Name));
  core_->Stop();
  for (const auto& file : std::filesystem::recursive_directory_iterator(core_->DataFolder())) {
    if (file.is_regular_file()) places[file.path()] = Must(ReadFile(file.path()));
  }

  const auto text = [&](const char* path) { return Must(json::Decode<std::string>(sandbox_->Get(path))); };
  std::vector<std::string> secrets{text("user/tokens/0"),     text("user/subscription_token"),
                                   sandbox_->Info().Password, "exit-password",
                                   node().Password,           Uplink::kIpv4};
  for (const SandboxProxy& each : sandbox_->Info().Nodes) secrets.push_back(each.Server);
  for (const auto& [place, content] : places) {
    for (const std::string& secret : secrets) {
      // The panel shares the nodes' address here, and where the panel is found is no secret.
      if (secret == Uplink::kIpv4 && place.ends_with("api_domain.txt")) continue;
      EXPECT_FALSE(content.contains(secret)) << secret << " in " << place;
    }
  }
}

// Another user's program floods the mixed port with connections of one kind, and leaves each idle once it is
// open, as it could until it closed them. `Open` answers one, or throws when the core refuses it.
struct Flood {
  const char* Name;
  std::shared_ptr<Socket> (*Open)(uint16_t port, const SandboxInfo& sandbox);
};

const Flood kFloods[] = {
    {"UdpAssociations",
     [](uint16_t port, const SandboxInfo&) {
       const auto association = std::make_shared<SocksUdp>(port);
       return std::shared_ptr<Socket>(association, &association->Control());
     }},
    {"KeepAliveAfterOneRequest",
     [](uint16_t port, const SandboxInfo& sandbox) {
       auto client = std::make_shared<Socket>(Socket::Tcp(port));
       client->Send(fmt::format("HEAD {} HTTP/1.1\r\nHost: site\r\n\r\n", sandbox.SiteUrl));
       if (!client->ReceiveThrough("\r\n\r\n").starts_with("HTTP/1.1 200"))
         throw std::runtime_error("refused");
       return client;
     }},
    {"SilentInTheHandshake",
     [](uint16_t port, const SandboxInfo&) { return std::make_shared<Socket>(Socket::Tcp(port)); }},
};

void PrintTo(const Flood& flood, std::ostream* out) { *out << flood.Name; }

// Whether the core still holds the connection: nothing has come of it, not even its end.
bool held(const Socket& connection) {
  pollfd events{.fd = connection.Fd(), .events = POLLIN | POLLRDHUP};
  return ::poll(&events, 1, 0) == 0;
}

class OtherUsersFlood : public Privacy, public ::testing::WithParamInterface<Flood> {};

// Scaled down from tens of thousands of descriptors to a few hundred. Other users may have a quarter of
// them, two for each connection, its client's and its way out, whatever the connection holds.
TEST_P(OtherUsersFlood, LeavesTheConnectedUserEveryFetchAndTakesNoMoreThanAQuarter) {
  constexpr int kDescriptors = 400;
  constexpr size_t kShare = kDescriptors / 4 / 2;
  core_.emplace(*sandbox_, CoreOptions{.Service = true});
  LimitDescriptors(core_->Pid(), kDescriptors);
  const ControlClient first = core_->As(kFirst);
  core_->SignIn(first);
  first.Must(protocol::kConnect, connectBody(false));
  // As servers do once their keep-alive has run out: what stays open after a request is the client's alone.
  sandbox_->Inject({.Path = "*", .Listener = "site", .Headers = {{"Connection", "close"}}});
  ASSERT_TRUE(fetch());
  const size_t before = OpenDescriptorsOf(core_->Pid());

  const uint16_t port = mixedPort();
  std::vector<std::shared_ptr<Socket>> flood;
  for (int opened = 0; opened < kDescriptors; ++opened) {
    try {
      flood.push_back(
          AsUser<std::shared_ptr<Socket>>(kSecond, [&] { return GetParam().Open(port, sandbox_->Info()); }));
    } catch (const std::runtime_error&) {  // Refused: closed or reset.
    }
  }
  // The core has dealt with the whole flood once it has taken the user's next connection, which came after.
  EXPECT_TRUE(fetch());
  const size_t kept = std::ranges::count_if(flood, [](const auto& connection) { return held(*connection); });
  EXPECT_GT(kept, kShare - 8);
  EXPECT_LE(kept, kShare);

  for (int fetched = 0; fetched < 10; ++fetched) EXPECT_TRUE(fetch()) << fetched;
  EXPECT_TRUE(Eventually([&] { return OpenDescriptorsOf(core_->Pid()) <= before + kDescriptors / 4; }))
      << OpenDescriptorsOf(core_->Pid()) << " open, " << before << " before";
}

INSTANTIATE_TEST_SUITE_P(Privacy, OtherUsersFlood, ::testing::ValuesIn(kFloods),
                         [](const auto& flood) { return std::string(flood.param.Name); });

}  // namespace
}  // namespace fenwa::testing
