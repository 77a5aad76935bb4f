#include "base/file.h"
#include "system_test.h"

namespace fenwa::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr uid_t kFirst = 4001;
constexpr uid_t kSecond = 4002;

class Privacy : public SystemTest {
 protected:
  // Through the system proxy, as a program of that user's.
  bool fetch(uid_t user = kFirst) const {
    const int port = core_->System().Read().Services[0].Web.Port;
    return curl({"--noproxy", "", "-x", "127.0.0.1:" + std::to_string(port), sandbox_->Info().SiteUrl},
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

}  // namespace
}  // namespace fenwa::testing
