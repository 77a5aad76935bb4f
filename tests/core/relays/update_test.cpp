#include "relay_fixture.h"

namespace fenwa::testing {
namespace {

using namespace protocol;

class UpdateTest : public RelayTest {
 protected:
  void Announce(int code, int size = 1 << 20) {
    sandbox.PublishRelease(code, size);
    core.Must(kUpdate, "refresh=1");
  }

  Reply Download() {
    core.Must(kUpdateDownload);
    EXPECT_TRUE(Eventually([&] { return core.Must(kUpdate).Text("state") != "downloading"; }));
    return core.Must(kUpdate);
  }

  std::vector<std::string> Packages() const {
    std::vector<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator(core.DataFolder() / "updates"))
      names.push_back(file.path().filename());
    return names;
  }
};

TEST_F(UpdateTest, DownloadsANewerReleaseAndHandsItToLaunchd) {
  Announce(100);
  EXPECT_EQ(core.Must(kUpdate).Body,
            R"({"current_name":"1.0.0","current_code":100,"available":false,"state":"idle"})");
  EXPECT_EQ(Refusal(kUpdateDownload), "已是最新版本");

  Announce(101);
  EXPECT_EQ(Refusal(kUpdateInstall), "更新还没下载完成");
  const Reply ready = Download();
  EXPECT_EQ(ready.Text("state") + ready.At("sha256_checked") + ready.At("done"), "readytrue1048576");
  Download();
  EXPECT_EQ(sandbox.Received("/download/*").size(), 1);

  core.Must(kUpdateInstall);
  const std::string label = "com.fenwa.mac." + core.TenantId() + ".update";
  EXPECT_EQ(core.System().Read().Jobs[label],
            (std::vector<std::string>{
                "/bin/sh", "-c",
                R"(/usr/sbin/installer -pkg "$1" -target / >/dev/null 2>&1; /bin/launchctl remove "$2")",
                "sh", ready.Text("path"), label}));
}

TEST_F(UpdateTest, AForgedOrCutOffPackageLeavesNothingToInstall) {
  Announce(101);
  sandbox.Inject({.Path = "/download/*", .Body = "forged"});
  EXPECT_EQ(Download().Text("error"), "安装包校验失败（和远程配置里的 sha256 不一致）");
  EXPECT_TRUE(Packages().empty());

  sandbox.Lift();
  sandbox.Inject({.Path = "/download/*", .Cut = true});
  EXPECT_EQ(Download().Text("state"), "failed");
  EXPECT_TRUE(Packages().empty());
  EXPECT_EQ(Refusal(kUpdateInstall), "更新还没下载完成");
  EXPECT_TRUE(core.System().Read().Jobs.empty());
}

TEST_F(UpdateTest, ASupersededDownloadChangesNothing) {
  Announce(101, 1000);
  sandbox.Inject({.Path = "/download/*", .Times = 1, .Hold = true});
  core.Must(kUpdateDownload);
  ASSERT_TRUE(sandbox.AwaitReceived("/download/*"));

  Announce(102, 2000);
  EXPECT_EQ(core.Must(kUpdate).Text("state"), "idle");
  core.Must(kUpdateDownload);
  sandbox.Lift();
  EXPECT_EQ(Download().At("total"), "2000");
  EXPECT_EQ(Packages(), std::vector<std::string>{"setup-102.pkg"});
}

}  // namespace
}  // namespace fenwa::testing
