/*
 * Checks the banner that reports proxy settings found in shell files or through launchctl, with
 * its buttons to ignore or clear them. The fixture's folder serves as HOME, so the shell files the
 * tests write there are the ones found and changed. Scans and clean-ups finish asynchronously:
 * await waits for something to appear, and check runs a whole scan to its end before the test
 * looks again.
 */
#include <atomic>

#include <QRegularExpression>

#include "base/file.h"
#include "desktop/client/gui_log.h"
#include "support/desktop/window_fixture.h"
#include "support/expect.h"
#include "support/network.h"

namespace fenwa::desktop {
namespace {

using testing::Must;

class ProxyEnvBannerTest : public testing::WindowTest {
 protected:
  ProxyEnvBannerTest() { qputenv("HOME", folder.Path().c_str()); }
  ~ProxyEnvBannerTest() override { qputenv("HOME", formerHome_); }

  void await(const QString& target) {
    ASSERT_TRUE(testing::SettleUntil([&] { return Has(target); }));
  }

  // Needed where the banner is expected to stay as it is or stay away, since waiting for a text to
  // appear cannot prove that.
  void check() {
    bool done = false;
    model.request(&model, model.terminalProxy().check()).then([&] { done = true; });
    ASSERT_TRUE(testing::SettleUntil([&] { return done; }));
  }

  const std::string endpoint = "127.0.0.1:" + std::to_string(testing::FreePort());
  // The line carries a password so that the tests can look for it in places where it must not turn
  // up.
  const std::string line = "export http_proxy=http://ada:hunter2@" + endpoint + "\n";

 private:
  // Member initialisers run before the constructor's body, so this still reads the old HOME, which
  // the destructor puts back.
  const QByteArray formerHome_ = qgetenv("HOME");
};

TEST_F(ProxyEnvBannerTest, IgnoringHidesExactlyTheseFindingsAndKeepsNoPassword) {
  folder.Write(".zshrc", line);
  Start();
  await("忽略");
  EXPECT_TRUE(Shows(QString("~/.zshrc 里把代理设成了 ") + endpoint.c_str()));
  Click("忽略");
  check();
  EXPECT_FALSE(Has("proxyEnvText"));
  EXPECT_TRUE(
      QRegularExpression("^[0-9a-f]{64}$").match(model.settings().get(setting::kProxyEnvIgnored)).hasMatch());
  EXPECT_FALSE(GuiLog::tail(100).contains("hunter2"));

  // The same line in a second file makes a different set of findings, so the earlier choice to
  // ignore no longer covers it.
  folder.Write(".bashrc", line);
  Click("power");
  await("忽略");
  EXPECT_TRUE(Shows("~/.zshrc、~/.bashrc"));
  model.settings().set(setting::kLanguage, "en");
  EXPECT_TRUE(Shows("~/.zshrc, ~/.bashrc sets the proxy"));
}

TEST_F(ProxyEnvBannerTest, ASecondPressCannotReplaceTheReportOfTheCleanUp) {
  const auto file = folder.Write(".zshrc", line);
  Start();
  await("一键清除");
  model.terminalProxy().clear("Fenwa");
  // The second call comes before the first has reported. By its turn nothing would be left to
  // clear, and an empty result must not replace the first report; the log keeps a single entry.
  model.terminalProxy().clear("Fenwa");
  await("知道了");
  check();
  EXPECT_TRUE(Shows("已停用 1 处代理设置，原文件已备份为 ~/.zshrc.bak-"));
  // The line is disabled, not deleted: the shell's no-op and a comment sign now stand in front of
  // it.
  EXPECT_TRUE(Must(ReadFile(file)).starts_with(": # Fenwa "));
  EXPECT_EQ(GuiLog::tail(100).count("清除终端代理设置"), 1);

  // Newer findings cover the report, and ignoring them uncovers it.
  folder.Write(".bashrc", line);
  check();
  Click("忽略");
  Click("知道了");
  EXPECT_FALSE(Has("proxyEnvText"));
}

TEST_F(ProxyEnvBannerTest, TheReportSaysWhatWasRemovedWhatWasNotAndWhatWasGone) {
  // The script holds its own share of the flag, and the atomic lets it be read on another thread
  // while the test flips it.
  const auto inLaunchd = std::make_shared<std::atomic<bool>>(true);
  tools.Script = [inLaunchd, value = endpoint](const Context&, const platform::Command& command) {
    const std::string& name = command.Arguments.back();
    if (command.Arguments.front() == "getenv")
      return platform::Output{.Out = *inLaunchd && (name == "all_proxy" || name == "ALL_PROXY") ? value : ""};
    // Removing the lower-case name works and the upper-case one fails, so the report has one
    // setting cleared and one left to the user.
    return name == "all_proxy" ? platform::Output() : platform::Output{.Status = Fail("exit status 1")};
  };
  Start();
  await("一键清除");
  Click("一键清除");
  await("知道了");
  EXPECT_EQ(TextOf("proxyEnvText"),
            "已停用 1 处代理设置。\n请重新打开终端和 Codex 等程序后再试。\n"
            "这些文件没能修改，请手动删除里面的代理设置：launchctl ALL_PROXY：exit status 1");

  *inLaunchd = false;
  folder.Write(".zshrc", line);
  check();
  // The file is emptied between the scan and the click, so the banner offers a clean-up that finds
  // nothing to do.
  folder.Write(".zshrc", "");
  Click("一键清除");
  await("知道了");
  EXPECT_EQ(TextOf("proxyEnvText"), "这些设置已经不在了，不用处理。");
}

}  // namespace
}  // namespace fenwa::desktop
