#include "desktop/model/proxy_env.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <QTcpServer>

#include "base/file.h"
#include "support/desktop/events.h"
#include "support/environment.h"
#include "support/expect.h"
#include "support/network.h"

namespace fenwa::desktop::ProxyEnv {
namespace {

namespace fs = std::filesystem;
using testing::Must;

bool deadUnless9(const Endpoint& endpoint) { return endpoint.port != 9; }

TEST(ProxyEnvLines, OnlyLiteralAssignmentsOfDeadLocalProxiesCount) {
  const std::pair<const char*, const char*> dead[] = {
      {"export http_proxy=http://127.0.0.1:7890\r", "127.0.0.1:7890"},
      {"export\tNO_PROXY=x HTTPS_PROXY=LocalHost:1 all_proxy=localhost:2 # old", "localhost:1"},
      {"all_proxy=\"SOCKS5://127.0.0.1\"", "127.0.0.1:1080"},
      {"https_proxy=https://localhost/", "localhost:443"},
      {"ftp_proxy=localhost", "localhost:80"},
      {"http_proxy=[::1]:8080", "[::1]:8080"},
      {"http_proxy='http://me:p@$$@127.0.0.1:3/a:4'", "127.0.0.1:3"}};
  for (const auto& [line, endpoint] : dead) EXPECT_EQ(deadLine(line, deadUnless9), endpoint) << line;

  for (const char* line : {"",
                           "export ",
                           "NO_PROXY=localhost",
                           " http_proxy=localhost",
                           "# http_proxy=localhost",
                           "http_proxy=",
                           "http_proxy=localhost EDITOR=vim",
                           "http_proxy=localhost curl",
                           "http_proxy=localhost/;ls",
                           "http_proxy=$U@localhost",
                           "http_proxy=\"$U@localhost\"",
                           "http_proxy='localhost",
                           "http_proxy='localhost'#",
                           "http_proxy=localhost \\",
                           "http_proxy=localhost all_proxy=localhost:9",
                           "http_proxy=127.0.0.2",
                           "http_proxy=0.0.0.0",
                           "http_proxy=localhost.example.com",
                           "http_proxy=::1",
                           "http_proxy=[::1",
                           "http_proxy=localhost:",
                           "http_proxy=localhost:0",
                           "http_proxy=localhost:65536"}) {
    EXPECT_FALSE(deadLine(line, deadUnless9)) << line;
  }
}

TEST(ProxyEnvLines, ALineThatContinuesACommandIsNoFinding) {
  const auto countsAfter = [](const QString& before) {
    return !deadLines(before + "\nhttp_proxy=localhost\n", deadUnless9).empty();
  };
  for (const char* open : {"env \\", "env \\\r", "true && # why\n", "ls |", "alias a='b", "echo \"a\\\"",
                           "cat >f <<-'END'\nEND?"}) {
    EXPECT_FALSE(countsAfter(open)) << open;
  }
  for (const char* finished : {"echo \\\\", "# it's old \\", "echo 'a\\' \"it's\" $#", "env \\\nls",
                               "a &&\nb", "cat <<END\nit's\nEND", "cat <<<word", "echo $((1 << 4))"}) {
    EXPECT_TRUE(countsAfter(finished)) << finished;
  }
}

TEST(ProxyEnvProbe, OnlyARefusalOnEveryAddressIsDead) {
  const uint16_t port = testing::FreePort();
  EXPECT_TRUE(refused({"127.0.0.1", port}));
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
  EXPECT_FALSE(refused({"127.0.0.1", port}));
  EXPECT_FALSE(refused({"localhost", port}));
  server.close();
  if (!server.listen(QHostAddress::LocalHostIPv6, port)) return;  // A machine without IPv6.
  EXPECT_FALSE(refused({"localhost", port}));
  EXPECT_TRUE(refused({"127.0.0.1", port}));
}

class ProxyEnvTest : public ::testing::Test {
 protected:
  Findings scanHome() {
    const auto isDead = [this](const Endpoint& endpoint) {
      tested << endpoint.display();
      return deadUnless9(endpoint);
    };
    return scan(home.Path().c_str(), isDead, [this](const QString& name) { return launchd.value(name); });
  }

  Result clean(const Findings& findings, const QString& app = "Fenwa") {
    return clear(findings, app, QDateTime({2025, 3, 4}, {5, 6, 7}), [this](const QString& name) {
      return launchd.remove(name) ? fenwa::Result<>() : Fail("exit status 1");
    });
  }

  std::string read(const std::string& name) { return Must(ReadFile(home / name)); }

  const std::string line = "export http_proxy=localhost:1";
  const std::string note = "# Fenwa 2025-03-04 已停用（localhost:1 没有程序在运行）: ";
  const std::string bak = ".bak-20250304-050607";
  testing::TempDir home;
  QMap<QString, QString> launchd;
  QStringList tested;
};

TEST_F(ProxyEnvTest, TheScanKeepsItsOrderTestsEachEndpointOnceAndSkipsWhatIsNoSmallText) {
  home.Write(".profile", line + "\nall_proxy=localhost:2");
  home.Write(".codex/.env", line);
  home.Write(".zshrc", line + "\n\xe4\xb8");
  home.Write(".bashrc", line + std::string(1 << 20, '\n'));
  ::mkfifo((home / ".zshenv").c_str(), 0600);
  launchd = {{"HTTP_PROXY", "localhost:1\n"}, {"all_proxy", "localhost:9\n"}};
  const Findings findings = scanHome();
  EXPECT_EQ(findings.places().join(' '), "~/.codex/.env ~/.profile launchctl");
  EXPECT_EQ(findings.endpoints().join(' '), "localhost:1 localhost:2");
  EXPECT_EQ(tested.join(' '), "localhost:1 localhost:2 localhost:9");

  home.Write(".profile", "\nall_proxy=localhost:2\n" + line);
  EXPECT_EQ(scanHome().fingerprint(), findings.fingerprint());
  launchd.clear();
  EXPECT_NE(scanHome().fingerprint(), findings.fingerprint());
}

TEST_F(ProxyEnvTest, TheCleanUpChangesNothingButTheLinesAndKeepsLinksModesAndABackup) {
  const std::string original = "\xef\xbb\xbf# 我的\r\n" + line + "\r\n" + line + "\r\n";
  const fs::path target = home.Write("dotfiles/rc", original);
  fs::permissions(target, fs::perms(0640));
  fs::create_symlink(target, home / ".zshrc");
  home.Write(".codex/.env", line);
  launchd["http_proxy"] = "localhost:1";

  const Result result = clean(scanHome());
  EXPECT_EQ(result.lines, 4);
  EXPECT_EQ(result.backups.join(' ').toStdString(), "~/.codex/.env" + bak + " ~/.zshrc" + bak);
  const std::string disabled = ": " + note + line + "\r\n";
  EXPECT_EQ(read("dotfiles/rc"), "\xef\xbb\xbf# 我的\r\n" + disabled + disabled);
  EXPECT_EQ(read("dotfiles/rc" + bak), original);
  EXPECT_EQ(read(".codex/.env"), note + line);
  for (const auto& file : fs::directory_iterator(home / "dotfiles"))
    EXPECT_EQ(file.status().permissions(), fs::perms(0640));
  EXPECT_TRUE(scanHome().isEmpty());
}

TEST_F(ProxyEnvTest, LinesAreFoundAgainByTheirTextAndTheNameCannotEndTheComment) {
  home.Write(".zshrc", "\n" + line);
  home.Write(".bashrc", line);
  const Findings findings = scanHome();
  home.Write(".zshrc", "env \\\n" + line + "\n" + line);
  home.Write(".bashrc", line + "0");

  const Result result = clean(findings, "A\nrm\rx");
  EXPECT_EQ(result.lines, 1);
  EXPECT_EQ(read(".zshrc"),
            "env \\\n" + line + "\n: # A rm x 2025-03-04 已停用（localhost:1 没有程序在运行）: " + line);
  EXPECT_FALSE(fs::exists(home / (".bashrc" + bak)));
}

TEST_F(ProxyEnvTest, WhatCannotBeChangedIsReportedAndLeftAlone) {
  for (const char* name : {".zshenv", ".zshrc", ".bashrc", ".profile"}) home.Write(name, line);
  launchd["http_proxy"] = "localhost:1";
  const Findings findings = scanHome();
  fs::remove(home / ".zshenv");
  home.Write(".zshrc" + bak, "older");
  home.Write(".bashrc", line + "\n\xff");
  launchd.clear();

  const Result result = clean(findings);
  EXPECT_EQ(result.lines, 1);
  EXPECT_EQ(result.failed,
            QStringList({"~/.zshenv：" + qt_error_string(ENOENT), "~/.zshrc：" + qt_error_string(EEXIST),
                         "~/.bashrc：" + qt_error_string(EILSEQ), "launchctl http_proxy：exit status 1"}));
  EXPECT_EQ(read(".zshrc"), line);
  EXPECT_EQ(read(".zshrc" + bak), "older");
}

// A limit on the size of files ends the process in the middle of the backup, and then of the new file.
TEST_F(ProxyEnvTest, AHalfWrittenCopyIsPrivateAndTheFileStaysWhole) {
  const auto cleanUpTo = [this](rlim_t size) {
    const rlimit limit{size, size};
    ::umask(0);
    std::signal(SIGXFSZ, ::_exit);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    clean(scanHome());
  };
  fs::permissions(home.Write(".zshrc", line), fs::perms(0600));
  for (const size_t size : {line.size() - 1, line.size()}) {
    fs::remove(home / (".zshrc" + bak));
    EXPECT_EXIT(cleanUpTo(size), ::testing::ExitedWithCode(SIGXFSZ), "");
    EXPECT_EQ(read(".zshrc"), line);
    for (const auto& file : fs::directory_iterator(home.Path()))
      EXPECT_EQ(file.status().permissions(), fs::perms(0600)) << file;
  }
}

}  // namespace
}  // namespace fenwa::desktop::ProxyEnv
