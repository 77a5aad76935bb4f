#include "core/subrepo/repo.h"

#include <future>

#include "base/json.h"
#include "core/sub/parse.h"
#include "support/sandbox/panel_rig.h"

namespace fenwa::subrepo {
namespace {

using namespace testing;

constexpr char kDownload[] = "client/subscribe";
constexpr char kOtherNodes[] = "proxies: [{name: a, type: http, server: a.test, port: 80}, {type: tuic}]";

struct RepoTest : ::testing::Test, PanelRig {
  Repo Open() {
    return {tenant,
            store,
            stack,
            api,
            remote,
            clock,
            [this](const std::string& line) { warnings.push_back(line); }};
  }

  std::future<Result<bool>> StartHeldUpdate() {
    sandbox.ForgetReceived();
    sandbox.Inject({.Path = kDownload, .Hold = true});
    auto update = std::async([this] { return repo.Update(ctx, true); });
    EXPECT_TRUE(sandbox.AwaitReceived(kDownload));
    return update;
  }

  std::vector<std::string> warnings;
  Repo repo = Open();
};

TEST_F(RepoTest, KeepsTheSubscriptionAcrossRestartsWithItsSecretsProtected) {
  EXPECT_EQ(ErrorOf(repo.Profile()), "还没有节点，请先更新节点");
  EXPECT_EQ(json::Encode(repo.State()),
            R"({"nodes":null,"updated_at":0,"upload":0,"download":0,"total":0,"expire":0})");
  EXPECT_TRUE(Must(repo.Update(ctx, false)));
  EXPECT_EQ(repo.State().Nodes.size(), info.Nodes.size());
  EXPECT_EQ(repo.State().Total, int64_t{300} << 30);
  EXPECT_EQ(Must(repo.Profile()), Must(repo.Profile())) << "read twice";

  Repo restarted = Open();
  EXPECT_EQ(restarted.State(), repo.State());
  EXPECT_EQ(restarted.Fingerprint(), repo.Fingerprint());
  EXPECT_EQ(*Must(restarted.Profile()), *Must(repo.Profile()));
  const std::string files = Must(store.Read("sub.bin")) + Must(store.Read("state.json"));
  for (const std::string& secret :
       {info.Nodes[0].Password, info.Nodes[0].Server, sandbox.Received(kDownload).at(0).Params["token"]}) {
    EXPECT_FALSE(files.contains(secret)) << secret;
  }
}

TEST_F(RepoTest, NodesStoredWithoutTheirUdpMarkGetItWhenRead) {
  const char* stored[] = {"hysteria2", "tuic", "trojan"};
  sub::Profile profile;
  for (const char* type : stored) {
    profile.Nodes.push_back({.Meta = {.Tag = type, .Type = type}, .Outbound = {.Type = type, .Tag = type}});
  }
  Must(store.WriteProtected("sub.bin", json::Encode(profile)));
  Must(store.Write("state.json", R"({"nodes":[{"tag":"a","type":"tuic"},{"tag":"b","type":"vless"}]})"));

  Repo restarted = Open();
  const auto& nodes = Must(restarted.Profile())->Nodes;
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_TRUE(nodes[0].Meta.UDPOnly);
  EXPECT_TRUE(nodes[1].Meta.UDPOnly);
  EXPECT_FALSE(nodes[2].Meta.UDPOnly);
  EXPECT_EQ(json::Encode(restarted.State().Nodes),
            R"([{"tag":"a","type":"tuic","udp_only":true},{"tag":"b","type":"vless"}])");
}

TEST_F(RepoTest, TheFingerprintChangesOnlyWithTheProfile) {
  Must(repo.Update(ctx, true));
  const std::string before = repo.Fingerprint();
  sandbox.Set("user/u", "1");
  Must(repo.Update(ctx, true));
  EXPECT_EQ(repo.Fingerprint(), before);

  sandbox.Inject({.Path = kDownload,
                  .Body = kOtherNodes,
                  .Headers = {{"subscription-userinfo", "Download=1e30; total=7.0;x"}}});
  Must(repo.Update(ctx, true));
  EXPECT_NE(repo.Fingerprint(), before);
  EXPECT_EQ(std::tuple(repo.State().Upload, repo.State().Download, repo.State().Total),
            std::tuple(1, kInt64Max, 7));
  EXPECT_EQ(warnings, std::vector<std::string>{"已跳过 1 个无法使用的节点（缺少字段×1）"});
}

TEST_F(RepoTest, AFailedUpdateKeepsTheNodes) {
  Must(repo.Update(ctx, true));
  const auto before = std::pair(repo.State(), repo.Fingerprint());
  const std::string huge =
      info.PanelUrls[0] + "/bytes?count=" + std::to_string(sub::kMaxSubscriptionBytes + 1);
  const std::pair<SandboxFault, const char*> cases[] = {
      {{.Body = "<html>"}, "订阅地址返回的是网页，不是订阅内容"},
      {{.Status = 403, .Body = kOtherNodes}, "请求失败（403）"},
      {{.Cut = true}, "网络连接失败，请稍后重试\n127.0.0.1：连接中断"},
      {{.Status = 302, .Headers = {{"Location", huge}}}, "订阅内容过大"},
  };
  for (auto [fault, message] : cases) {
    fault.Path = kDownload;
    sandbox.Inject(fault);
    const Result<bool> updated = repo.Update(ctx, true);
    ASSERT_EQ(ErrorOf(updated), message);
    EXPECT_EQ(updated.error().Kind, "");
    sandbox.Lift();
  }

  sandbox.ReplaceSubscription(kOtherNodes);
  std::filesystem::create_directories(folder / "sub.bin.tmp/in-the-way");
  EXPECT_EQ(ErrorOf(repo.Update(ctx, true)), "节点保存失败");
  SignIn(Sandbox::kOtherEmail);
  EXPECT_EQ(repo.Update(ctx, true).error(), Refuse("没有有效的订阅，请先购买套餐", "account").error());
  EXPECT_EQ(std::pair(repo.State(), repo.Fingerprint()), before);
  EXPECT_EQ(Open().Fingerprint(), before.second);
}

TEST_F(RepoTest, FallsBackToTheOtherSubscriptionServers) {
  tenant.SubscribeURLs = {"https://Gone.test/"};
  sandbox.Set("config/subscribe_domain", json::Encode(info.PanelUrls[1]));
  Must(remote.Refresh(ctx));
  EXPECT_EQ(repo.SubscriptionHosts(), (std::vector<std::string>{"gone.test", "127.0.0.1"}));
  sandbox.Inject({.Path = kDownload, .Listener = "panel", .Status = 502});
  EXPECT_TRUE(Must(repo.Update(ctx, true)));
  EXPECT_FALSE(sandbox.Received(kDownload).at(1).Headers.contains("authorization"));
}

TEST_F(RepoTest, OnlyAForcedUpdateRunsSoonAfterOrBesideAnother) {
  Must(repo.Update(ctx, false));
  clock.Advance(59s);
  EXPECT_FALSE(Must(repo.Update(ctx, false)));
  clock.Advance(1s);
  EXPECT_TRUE(Must(repo.Update(ctx, false)));

  auto running = StartHeldUpdate();
  clock.Advance(1h);
  EXPECT_FALSE(Must(repo.Update(ctx, false)));
  EXPECT_EQ(ErrorOf(repo.Update(ctx.WithTimeout(20ms), true)), "节点更新超时，请重试");
  auto waiting = std::async([&] { return repo.Update(ctx, true); });
  sandbox.Lift();
  EXPECT_TRUE(Must(running.get()));
  EXPECT_TRUE(Must(waiting.get()));
}

TEST_F(RepoTest, AnUpdateThatEndsAfterClearStoresNothing) {
  Must(repo.Update(ctx, true));
  auto late = StartHeldUpdate();
  repo.Clear();
  sandbox.Lift();
  EXPECT_FALSE(Must(late.get()));
  EXPECT_EQ(repo.State(), State{});
  EXPECT_EQ(repo.Fingerprint(), "");
  EXPECT_EQ(Open().State(), State{});
  EXPECT_TRUE(Must(repo.Update(ctx, true)));
}

TEST_F(RepoTest, KnowsWhenItIsStale) {
  const std::string address = Must(api.Subscribe(ctx)).subscribe_url;
  sandbox.Set("config/node_update_interval", "30");
  Must(remote.Refresh(ctx));
  EXPECT_TRUE(repo.IsDue());
  EXPECT_FALSE(repo.SubscriptionChanged(address));

  Must(repo.Update(ctx, true));
  clock.Advance(30min - 1s);
  EXPECT_FALSE(repo.IsDue());
  clock.Advance(1s);
  EXPECT_TRUE(repo.IsDue());
  EXPECT_FALSE(repo.SubscriptionChanged("https://mirror.test/s/" +
                                        QueryValue(Url::Parse(address)->Query, "token").value()));
  Must(api.ResetSecurity(ctx));
  EXPECT_TRUE(repo.SubscriptionChanged(Must(api.Subscribe(ctx)).subscribe_url));
}

}  // namespace
}  // namespace fenwa::subrepo
