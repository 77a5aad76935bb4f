#include "base/crypto.h"
#include "base/file.h"
#include "relay_fixture.h"

namespace fenwa::testing {
namespace {

using namespace protocol;

class Update : public RelayTest {
 protected:
  void Publish(int code) {
    sandbox.PublishRelease(code);
    RefreshRemote();
  }

  // The state in which the running download ends.
  json::Value Outcome() {
    json::Value state;
    EXPECT_TRUE(Eventually([&] { return (state = Call(kUpdate)).at("state") != "downloading"; }));
    return state;
  }

  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator(core.DataFolder() / "updates")) {
      names.push_back(file.path().filename());
    }
    return names;
  }

  bool IsAnnouncedPackage(const json::Value& path) {
    return Text(crypto::Sha256Hex(Must(ReadFile(path.as_string().c_str()))).c_str()) ==
           sandbox.Get("config/mac/sha256");
  }
};

TEST_F(Update, OffersOnlyANewerReleaseOverHttpsWithADigest) {
  for (const char* release : {R"({"version_code":100,"update_url":"https://a.test/p"})",
                              R"({"version_code":101,"update_url":"http://a.test/p"})"}) {
    sandbox.Set("config/mac", release);
    EXPECT_EQ(Text(Call(kUpdate, {}, "refresh=1")),
              R"({"current_name":"1.0.0","current_code":100,"available":false,"state":"idle"})");
    EXPECT_EQ(Refusal(kUpdateDownload), "已是最新版本");
  }
  sandbox.Set(
      "config/mac",
      R"({"version_code":101,"update_url":"https://a.test/p","force_update":true,"update_note":"n","sha256":" "})");
  EXPECT_EQ(Call(kUpdate).at("available"), false);
  EXPECT_EQ(
      Text(Call(kUpdate, {}, "refresh=1")),
      R"({"current_name":"1.0.0","current_code":100,"available":true,"version_name":"101","version_code":101,)"
      R"("force":true,"note":"n","state":"idle"})");
  EXPECT_EQ(Refusal(kUpdateDownload), "远程配置的 darwin 对象缺少 sha256，无法自动更新");
}

TEST_F(Update, DownloadsOnceAndHandsThePackageToLaunchd) {
  Publish(120);
  sandbox.Inject({.Path = "/download/*", .Hold = true});
  EXPECT_EQ(Call(kUpdateDownload).at("state"), "downloading");
  Call(kUpdateDownload, {}, "again=1");
  EXPECT_EQ(Refusal(kUpdateInstall), "更新还没下载完成");
  sandbox.Lift();

  const std::string package = core.DataFolder() / "updates/setup-120.pkg";
  const auto ready = Outcome();
  EXPECT_THAT(Text(ready),
              EndsWith(R"("sha256_checked":true,"state":"ready","done":1048576,"total":1048576,"path":")" +
                       package + R"("})"));
  EXPECT_TRUE(IsAnnouncedPackage(ready.at("path")));
  EXPECT_EQ(Call(kUpdateDownload).at("state"), "ready");
  EXPECT_EQ(sandbox.Received("/download/*").size(), 1);
  Call(kUpdateDownload, {}, "again=1");
  EXPECT_EQ(Outcome().at("state"), "ready");
  EXPECT_EQ(sandbox.Received("/download/*").size(), 2);

  Call(kUpdateInstall);
  Call(kUpdateInstall);  // Replaces the job of the first attempt.
  const auto jobs = core.System().Read().Jobs;
  ASSERT_EQ(jobs.size(), 1);
  const auto& [label, command] = *jobs.begin();
  EXPECT_THAT(label, AllOf(StartsWith("com.fenwa.mac."), EndsWith(".update")));
  EXPECT_THAT(
      command,
      ElementsAre("/bin/sh", "-c",
                  R"(/usr/sbin/installer -pkg "$1" -target / >/dev/null 2>&1; /bin/launchctl remove "$2")",
                  "sh", package, label));

  Must(core.System().Edit([](auto& state) { state.Faults.push_back({.Match = "submit"}); }));
  EXPECT_THAT(Refusal(kUpdateInstall), StartsWith("启动安装失败："));
}

TEST_F(Update, LeavesNothingToInstallOfABadDownload) {
  const std::pair<SandboxFault, const char*> faults[] = {
      {{.Path = "/download/*", .Body = "tampered"}, "安装包校验失败（和远程配置里的 sha256 不一致）"},
      {{.Path = "/download/*", .Status = 404}, "HTTP 404"},
      {{.Path = "/download/*", .Cut = true}, ""},
  };
  Publish(120);
  for (const auto& [fault, message] : faults) {
    sandbox.Inject(fault);
    Call(kUpdateDownload);
    const auto failed = Outcome();
    EXPECT_EQ(failed.at("state"), "failed");
    EXPECT_THAT(Text(failed.at("error")), HasSubstr(message));
    EXPECT_THAT(Files(), IsEmpty());
    EXPECT_EQ(Refusal(kUpdateInstall), "更新还没下载完成");
    sandbox.Lift();
  }
  EXPECT_THAT(Text(Call(kLogs)), HasSubstr("下载更新失败：安装包校验失败"));
  Call(kUpdateDownload);
  EXPECT_EQ(Outcome().at("state"), "ready");
}

TEST_F(Update, CancelsADownloadThatANewerReleaseSupersedes) {
  sandbox.Inject({.Path = "/download/Fenwa-120.pkg", .Hold = true});
  sandbox.Inject({.Path = "/download/Fenwa-130.pkg", .Hold = true});
  Publish(120);
  Call(kUpdateDownload);
  ASSERT_TRUE(sandbox.AwaitReceived("/download/Fenwa-120.pkg"));
  Publish(130);
  EXPECT_EQ(Call(kUpdate).at("state"), "idle");
  Call(kUpdateDownload);

  sandbox.Lift("/download/Fenwa-120.pkg");
  ASSERT_TRUE(sandbox.AwaitReceived("/download/Fenwa-130.pkg"));
  EXPECT_EQ(Call(kUpdate).at("state"), "downloading");
  EXPECT_EQ(Refusal(kUpdateInstall), "更新还没下载完成");

  sandbox.Lift();
  EXPECT_TRUE(IsAnnouncedPackage(Outcome().at("path")));
  EXPECT_THAT(Files(), ElementsAre("setup-130.pkg"));
  EXPECT_THAT(Text(Call(kLogs)), Not(HasSubstr("下载更新失败")));
}

}  // namespace
}  // namespace fenwa::testing
