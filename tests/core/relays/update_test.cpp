/*
 * Follows an update from the announcement in the remote configuration through download and checks
 * to the job handed to launchd. A release has to be published and the configuration refreshed
 * before the core knows of it, and a download must be ready before it can be installed.
 * Installation works on a copy under install/, which must pass the checks of digest, signature and
 * application version. A refused package is removed and the state becomes failed, so the next
 * attempt needs a new download. The system tools are simulated, with their jobs, commands and
 * faults kept in core.System().
 */
#include <sys/stat.h>

#include "base/crypto.h"
#include "base/file.h"
#include "relay_fixture.h"

namespace fenwa::testing {
namespace {

using namespace protocol;

// The helpers come in two kinds: Publish and Outcome serve any download, while Install and
// ExpectDiscarded serve the tests in which installing must be refused.
class Update : public RelayTest {
 protected:
  // Publishing changes just the sandbox; the refresh makes the core read the new announcement.
  void Publish(int code) {
    sandbox.PublishRelease(code);
    RefreshRemote();
  }

  // The state in which the running download ends.
  json::Value Outcome() {
    json::Value state;
    // The condition stores each answer it polls, so the one that ended the wait is returned.
    // ASSERT_TRUE cannot be used in a function that returns a value, so after a timeout the caller
    // gets the last state seen.
    EXPECT_TRUE(Eventually([&] { return (state = Call(kUpdate)).at("state") != "downloading"; }));
    return state;
  }

  // The packages in the folders of the download and of the install.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const char* folder : {"updates", "install"}) {
      std::error_code absent;
      // With an error_code a missing folder yields an empty range instead of an exception, so it
      // counts as holding nothing.
      for (const auto& file : std::filesystem::directory_iterator(core.DataFolder() / folder, absent)) {
        names.push_back(std::string(folder) + "/" + file.path().filename().string());
      }
    }
    return names;
  }

  bool IsAnnouncedPackage(const std::string& path) {
    // The sandbox answers the digest as JSON, quotes included, so the computed one is turned into
    // JSON as well.
    return Text(crypto::Sha256Hex(Must(ReadFile(path))).c_str()) == sandbox.Get("config/mac/sha256");
  }

  // Downloads the published release to the end, and answers the refusal of its installation.
  std::string Install() {
    // The refresh is done here so that a test can call PublishRelease itself, with a signature or
    // an application of its choice.
    RefreshRemote();
    Call(kUpdateDownload);
    EXPECT_EQ(Outcome().at("state"), "ready");
    return Refusal(kUpdateInstall);
  }

  // What a refused installation leaves: a failure that says why, no package, and nothing for launchd.
  void ExpectDiscarded(const std::string& message) {
    // The failure has to be visible in the state and in the log, as the caller of the install may
    // be gone by then.
    const auto state = Call(kUpdate);
    EXPECT_EQ(state.at("state"), "failed");
    EXPECT_EQ(state.at("error"), message.c_str());
    EXPECT_THAT(Files(), IsEmpty());
    EXPECT_THAT(core.System().Read().Jobs, IsEmpty());
    EXPECT_THAT(Text(Call(kLogs)), HasSubstr("安装更新失败：" + message));
  }
};

TEST_F(Update, OffersOnlyANewerReleaseOverHttpsWithADigest) {
  // The first release has the code that is already running, the second is newer but not served
  // over HTTPS. Both read as no update at all.
  for (const char* release : {R"({"version_code":100,"update_url":"https://a.test/p"})",
                              R"({"version_code":101,"update_url":"http://a.test/p"})"}) {
    sandbox.Set("config/mac", release);
    EXPECT_EQ(Text(Call(kUpdate, {}, "refresh=1")),
              R"({"current_name":"1.0.0","current_code":100,"available":false,"state":"idle"})");
    EXPECT_EQ(Refusal(kUpdateDownload), "已是最新版本");
  }
  // The digest is a single space, which counts as missing. The release is still offered, but its
  // download is refused. Without a version name, the code 101 stands in for it.
  sandbox.Set(
      "config/mac",
      R"({"version_code":101,"update_url":"https://a.test/p","force_update":true,"update_note":"n","sha256":" "})");
  // Without refresh=1 the answer still rests on the configuration read before.
  EXPECT_EQ(Call(kUpdate).at("available"), false);
  EXPECT_EQ(
      Text(Call(kUpdate, {}, "refresh=1")),
      R"({"current_name":"1.0.0","current_code":100,"available":true,"version_name":"101","version_code":101,)"
      R"("force":true,"note":"n","state":"idle"})");
  EXPECT_EQ(Refusal(kUpdateDownload), "远程配置的 darwin 对象缺少 sha256，无法自动更新");
}

TEST_F(Update, DownloadsOnceAndHandsThePackageToLaunchd) {
  Publish(120);
  // The hold keeps the download running for as long as the next three calls need.
  sandbox.Inject({.Path = "/download/*", .Hold = true});
  EXPECT_EQ(Call(kUpdateDownload).at("state"), "downloading");
  // Asking again during a download starts no second one, as the single request counted below
  // shows.
  Call(kUpdateDownload, {}, "again=1");
  EXPECT_EQ(Refusal(kUpdateInstall), "更新还没下载完成");
  sandbox.Lift();

  // The file is named after the version code, not after the name in the download address.
  const std::string package = core.DataFolder() / "updates/setup-120.pkg";
  const auto ready = Outcome();
  EXPECT_THAT(Text(ready),
              EndsWith(R"("sha256_checked":true,"state":"ready","done":1048576,"total":1048576,"path":")" +
                       package + R"("})"));
  EXPECT_TRUE(IsAnnouncedPackage(package));
  // A finished package is kept on a plain request; again=1 is what fetches it anew.
  EXPECT_EQ(Call(kUpdateDownload).at("state"), "ready");
  EXPECT_EQ(sandbox.Received("/download/*").size(), 1);
  Call(kUpdateDownload, {}, "again=1");
  EXPECT_EQ(Outcome().at("state"), "ready");
  EXPECT_EQ(sandbox.Received("/download/*").size(), 2);

  // The job that launchd was given, with the package it installs.
  const auto job = [&] {
    const auto system = core.System().Read();
    EXPECT_EQ(system.Jobs.size(), 1);
    using Job = std::pair<std::string, std::vector<std::string>>;
    // An empty job keeps the test going after a failed expectation, where taking the first element
    // of an empty map would be undefined.
    return system.Jobs.empty() ? Job() : Job(*system.Jobs.begin());
  };
  Call(kUpdateInstall);
  // While the first is being installed nothing touches its package or its job.
  const auto [label, command] = job();
  // After sh -c and its script, "sh" becomes $0, so element 4 is $1, the package, and element 5 is
  // $2, the label that the job removes when done.
  const std::string copy = command.size() > 4 ? command[4] : "";
  // The job is still loaded, which is how the core knows that an installation is under way.
  EXPECT_EQ(Refusal(kUpdateInstall), "上一次更新还在安装，请等它装完");
  EXPECT_EQ(job().second, command);
  EXPECT_TRUE(IsAnnouncedPackage(copy));
  EXPECT_EQ(Call(kUpdate).at("state"), "ready");

  EXPECT_THAT(label, AllOf(StartsWith("com.fenwa.mac."), EndsWith(".update")));
  // launchd installs the very copy whose signature was checked, which lies where only the core can write.
  EXPECT_THAT(
      command,
      ElementsAre("/bin/sh", "-c",
                  R"(/usr/sbin/installer -pkg "$1" -target / >/dev/null 2>&1; /bin/launchctl remove "$2")",
                  "sh", MatchesRegex(core.DataFolder().string() + "/install/[^/]{6}/setup-120.pkg"), label));
  struct stat folder{};
  for (const auto& path : {core.DataFolder() / "install", std::filesystem::path(copy).parent_path()}) {
    ASSERT_EQ(::stat(path.c_str(), &folder), 0);
    // The mask leaves the permission bits. Both the shared folder and the one made for this
    // install must be closed to other users, or the copy could be exchanged after the check.
    EXPECT_EQ(folder.st_mode & 0777, 0700);
  }

  // Once the job has removed itself, the next install has a folder of its own.
  Must(core.System().Edit([](auto& state) { state.Jobs.clear(); }));
  Call(kUpdateInstall);
  const auto [_, again] = job();
  EXPECT_NE(again.at(4), copy);
  const auto system = core.System().Read();
  // The order matters: the signature is checked and the package expanded to read its application
  // before launchd gets it. Both checks name the copy, not the file under updates/.
  EXPECT_THAT(std::vector(system.Commands.end() - 3, system.Commands.end()),
              ElementsAre("pkgutil --check-signature " + again.at(4),
                          StartsWith("pkgutil --expand " + again.at(4)), StartsWith("launchctl submit")));
  // A package replaced after the check changes nothing that launchd will install.
  Must(WriteFileAtomic(package, "tampered"));
  EXPECT_TRUE(IsAnnouncedPackage(again.at(4)));
  // A newer release has not been downloaded yet, whatever job is still loaded.
  Publish(130);
  EXPECT_EQ(Refusal(kUpdateInstall), "更新还没下载完成");

  // The loaded job must go first, or the install would be refused for that reason and never reach
  // the failing submit.
  Must(core.System().Edit([](auto& state) {
    state.Jobs.clear();
    state.Faults.push_back({.Match = "submit"});
  }));
  Call(kUpdateDownload, {}, "again=1");
  EXPECT_EQ(Outcome().at("state"), "ready");
  EXPECT_THAT(Refusal(kUpdateInstall), StartsWith("启动安装失败："));
}

TEST_F(Update, LeavesNothingToInstallOfABadDownload) {
  // The cut connection has an empty message because its wording is left open: every text contains
  // the empty string.
  const std::pair<SandboxFault, const char*> faults[] = {
      {{.Path = "/download/*", .Body = "tampered"}, "安装包校验失败（和远程配置里的 sha256 不一致）"},
      {{.Path = "/download/*", .Status = 404}, "HTTP 404"},
      {{.Path = "/download/*", .Cut = true}, ""},
  };
  Publish(120);
  for (const auto& [fault, message] : faults) {
    sandbox.Inject(fault);
    // A failed download may be started again without again=1.
    Call(kUpdateDownload);
    const auto failed = Outcome();
    EXPECT_EQ(failed.at("state"), "failed");
    EXPECT_THAT(Text(failed.at("error")), HasSubstr(message));
    EXPECT_THAT(Files(), IsEmpty());
    EXPECT_EQ(Refusal(kUpdateInstall), "更新还没下载完成");
    // The fault is removed before the next is planted, so that each round meets just its own.
    sandbox.Lift();
  }
  EXPECT_THAT(Text(Call(kLogs)), HasSubstr("下载更新失败：安装包校验失败"));
  Call(kUpdateDownload);
  EXPECT_EQ(Outcome().at("state"), "ready");
}

TEST_F(Update, CancelsADownloadThatANewerReleaseSupersedes) {
  // Holding each file by its own path lets the test release the old download while the new one
  // still waits.
  sandbox.Inject({.Path = "/download/Fenwa-120.pkg", .Hold = true});
  sandbox.Inject({.Path = "/download/Fenwa-130.pkg", .Hold = true});
  Publish(120);
  Call(kUpdateDownload);
  // The first download must really be running before the newer release appears, or there would be
  // nothing to cancel.
  ASSERT_TRUE(sandbox.AwaitReceived("/download/Fenwa-120.pkg"));
  Publish(130);
  // The state belongs to the announced release, so 130 starts at idle although 120 is still on its
  // way.
  EXPECT_EQ(Call(kUpdate).at("state"), "idle");
  Call(kUpdateDownload);

  // If the old download could still finish, it would show below as a ready state or as a second
  // file.
  sandbox.Lift("/download/Fenwa-120.pkg");
  ASSERT_TRUE(sandbox.AwaitReceived("/download/Fenwa-130.pkg"));
  EXPECT_EQ(Call(kUpdate).at("state"), "downloading");
  EXPECT_EQ(Refusal(kUpdateInstall), "更新还没下载完成");

  sandbox.Lift();
  EXPECT_TRUE(IsAnnouncedPackage(Outcome().at("path").as_string().c_str()));
  EXPECT_THAT(Files(), ElementsAre("updates/setup-130.pkg"));
  // Being superseded is not a failure and is not logged as one.
  EXPECT_THAT(Text(Call(kLogs)), Not(HasSubstr("下载更新失败")));
}

TEST_F(Update, InstallsOnlyAPackageThatTheTenantsTeamSigned) {
  // The last three differ from a good signature in one respect each: the team, the kind of
  // certificate, and the trust in its chain.
  const std::pair<std::string, std::string> signatures[] = {
      {"", "no signature"},
      {"signed-by: Developer ID Installer: Someone Else (ZZZZZZZZZZ)", "another team"},
      {"signed-by: Developer ID Application: Fenwa Demo (FENWADEMO1)", "a certificate for applications"},
      {"signed-by-untrusted: Developer ID Installer: Fenwa Demo (FENWADEMO1)", "a chain that is not trusted"},
  };
  int code = 120;
  for (const auto& [signature, what] : signatures) {
    SCOPED_TRACE(what);
    // A new code for each round gives each package a release of its own. The small size of 1 KiB
    // is enough, as the checks do not depend on it.
    sandbox.PublishRelease(++code, 1 << 10, signature);
    EXPECT_EQ(Install(), "安装包签名不对，已删除");
    ExpectDiscarded("安装包签名不对，已删除");
  }

  // The check fails with the tool, and a new download starts over.
  Must(core.System().Edit([](auto& state) { state.Faults.push_back({.Match = "pkgutil"}); }));
  sandbox.PublishRelease(++code);
  EXPECT_EQ(Install(), "无法检查安装包签名，已删除");
  ExpectDiscarded("无法检查安装包签名，已删除");
  Must(core.System().Edit([](auto& state) { state.Faults.clear(); }));
  Call(kUpdateDownload, {}, "again=1");
  EXPECT_EQ(Outcome().at("state"), "ready");
  Call(kUpdateInstall);
  EXPECT_THAT(core.System().Read().Jobs, SizeIs(1));
}

// What the announcement says of a package counts for nothing: a signed older build stays out.
TEST_F(Update, InstallsOnlyAPackageWhoseOwnApplicationIsNewer) {
  // A bundle is written as the application's identifier, a space and its version code.
  const std::string ours = "com.fenwa.mac." + core.TenantId();
  const std::pair<std::string, std::string> bundles[] = {
      {ours + " 99", "an older build"},
      {ours + " 100", "the running build"},
      {"com.fenwa.mac.other 200", "another tenant's application"},
      {"", "no application"},
  };
  int code = 120;
  for (const auto& [bundle, what] : bundles) {
    SCOPED_TRACE(what);
    // Without a signature argument the sandbox signs the package acceptably, so what is refused
    // here is the application inside.
    sandbox.PublishRelease(++code, 1 << 10, std::nullopt, bundle);
    // A version counts only if it belongs to this tenant's application. Any other identifier, or
    // none, is treated as a version that cannot be read.
    const std::string message =
        bundle.starts_with(ours) ? "安装包的版本不比正在用的新，已删除" : "读不出安装包的版本，已删除";
    EXPECT_EQ(Install(), message);
    ExpectDiscarded(message);
  }
  // The announced code is 125 by now, but what decides is the 101 inside the package, one above
  // the running 100.
  sandbox.PublishRelease(++code, 1 << 10, std::nullopt, ours + " 101");
  RefreshRemote();
  Call(kUpdateDownload);
  EXPECT_EQ(Outcome().at("state"), "ready");
  Call(kUpdateInstall);
  EXPECT_THAT(core.System().Read().Jobs, SizeIs(1));
}

TEST_F(Update, InstallsNothingThatReplacedTheDownloadedPackage) {
  const std::string package = core.DataFolder() / "updates/setup-121.pkg";
  // The first file names the right signer but has another digest. The second is a link to a file
  // elsewhere. The third is a pipe, where a plain open for reading would block until a writer
  // came.
  const std::function<void()> replacements[] = {
      [&] { Must(WriteFileAtomic(package, "signed-by: Developer ID Installer: Fenwa Demo (FENWADEMO1)\n")); },
      [&] { std::filesystem::create_symlink(core.Folder() / "tenant.windows.json", package); },
      [&] { ASSERT_EQ(::mkfifo(package.c_str(), 0600), 0); },
  };
  const char* messages[] = {"安装包校验失败（和远程配置里的 sha256 不一致）", "安装包位置不对",
                            "安装包位置不对"};
  for (size_t i = 0; i < std::size(replacements); ++i) {
    Publish(121);
    Call(kUpdateDownload, {}, "again=1");
    ASSERT_EQ(Outcome().at("state"), "ready");
    // The package must be gone first, since neither a link nor a pipe can be created over an
    // existing name.
    std::filesystem::remove(package);
    replacements[i]();
    EXPECT_EQ(Refusal(kUpdateInstall), messages[i]);
    // Links and pipes are listed by Files as well, so the replacement itself must have been
    // removed.
    ExpectDiscarded(messages[i]);
  }
}

TEST_F(Update, IsOffWithoutTheTenantsTeam) {
  // This is a second core with its own tenant settings on the same sandbox, so the fixture's core
  // keeps its team.
  const CoreProcess teamless(sandbox, {.Tenant = R"({"update_team_id": ""})"});
  sandbox.PublishRelease(120);
  // Asking twice shows that the reason is logged once and not on each check.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(teamless.Must(kUpdate, "refresh=1").At("available"), "false");
    EXPECT_EQ(teamless.Call(kUpdateDownload).Text("error"), "已是最新版本");
  }
  const std::string logs = teamless.Must(kLogs).Body;
  // The first and last occurrence are the same when the name appears at most once; the next check
  // makes sure that the log says why.
  EXPECT_EQ(logs.find("update_team_id"), logs.rfind("update_team_id")) << logs;
  EXPECT_THAT(logs, HasSubstr("自动更新已关闭"));
}

}  // namespace
}  // namespace fenwa::testing
