/*
 * Walks the window through one long session against a running core and a sandbox: sign-in, latency
 * test, connecting, switching nodes, global mode and disconnecting. Steps wait for what the window
 * shows, and each needs the state that the one before left. What the window claims is held against
 * real traffic: echo connections run through the core, and the sandbox's count of connections per
 * node tells which way they went.
 */
#include <QRegularExpression>

#include "support/desktop/grid_cells.h"
#include "support/desktop/proxied_echo.h"
#include "support/desktop/system_fixture.h"

namespace fenwa::desktop {
namespace {

using testing::Cells;
using testing::ClickCell;
using testing::ProxiedEcho;

// What a customer does on the first day, with nothing but clicks and keys.
class FirstDay : public testing::DesktopSystemTest {
 protected:
  void signIn() {
    StartSignedOut();
    Type("邮箱地址", QString::fromStdString(sandbox.Info().Email));
    Type("密码", QString::fromStdString(sandbox.Info().Password));
    Press(Qt::Key_Return);
    Await([this] { return Has("nodes") && Has("meter"); });
  }

  // When the system proxy is not offered, this only closes the choice again; the wait then passes
  // only if the system proxy is already in use.
  void useSystemProxy() {
    Click("method");
    Click(Has("切换到系统代理") ? "切换到系统代理" : "close");
    Await([this] { return TextOf("method") == "系统代理"; });
  }

  // The text alone cannot show that a step is done: it reads 已连接 both before and after a switch of
  // nodes. So the answers are awaited first.
  void awaitState(const QString& state) {
    AwaitAnswers();
    Await([&] { return TextOf("state") == state; });
  }

  QTableView* nodes() { return Find<QTableView>("nodes"); }

  // Waits on the activity page for the row of a connection to this site that goes by `route`.
  int awaitRow(const std::string& siteUrl, const QString& route) {
    const QString host = QUrl(QString::fromStdString(siteUrl)).host();
    // The host is escaped so that its dots match only dots, while the route goes in as a pattern.
    // indexOf wants the whole text matched, hence the ".*" at the end.
    const QRegularExpression row('^' + QRegularExpression::escape(host) + ".*" + route + ".*");
    int index = -1;
    Click("page-activity");
    Await([&] {
      return Has("connections") &&
             (index = static_cast<int>(Cells(Find<QTableView>("connections")).indexOf(row))) >= 0;
    });
    return index;
  }
};

TEST_F(FirstDay, SignInConnectWatchSwitchAndDisconnect) {
  const testing::SandboxInfo& info = sandbox.Info();
  signIn();
  // The table has one row more than there are nodes: row 1 is 香港 01 and row 2 is Nodes[1].
  ASSERT_EQ(Cells(nodes()).size(), std::ssize(info.Nodes) + 1);
  Await([this] { return IsEnabled("testLatency"); });
  Click("testLatency");
  Await([this] { return Cells(nodes()).filter(" ms").size() >= 3 && IsEnabled("testLatency"); });

  useSystemProxy();
  ClickCell(nodes(), 1);
  AwaitAnswers();
  Click("power");
  awaitState("已连接");
  EXPECT_EQ(TextOf("node"), "香港 01");

  ProxiedEcho proxied(core, sandbox, info.SiteUrl);
  ProxiedEcho direct(core, sandbox, info.DirectSiteUrl);
  // Each look echoes another 64 << 10 = 65536, so traffic goes on until both rates are seen off
  // "0" at once.
  Await([&] {
    return proxied.Echoes(64 << 10) && Texts("downRate").front() != "0" && Texts("upRate").front() != "0";
  });
  awaitRow(info.DirectSiteUrl, "直连");
  const int row = awaitRow(info.SiteUrl, "香港 01");
  EXPECT_TRUE(Cells(Find<QTableView>("connections"))[row].contains(QCoreApplication::applicationName()));
  // A click on the row ends that connection alone, which the socket notices at its own end; the
  // direct one must still echo.
  ClickCell(Find<QTableView>("connections"), row);
  Await([&] { return proxied.state() == QAbstractSocket::UnconnectedState; });
  EXPECT_TRUE(direct.Echoes(10));

  Click("page-connect");
  ClickCell(nodes(), 2);
  awaitState("已连接");
  Click("segment-global");
  awaitState("已连接");
  // Counted before the new connection opens, so that earlier ones through this node prove nothing.
  const int before = sandbox.Connections(info.Nodes[1].Name);
  const ProxiedEcho global(core, sandbox, info.DirectSiteUrl);
  EXPECT_GT(sandbox.Connections(info.Nodes[1].Name), before);
  awaitRow(info.DirectSiteUrl, "香港 02");

  Click("page-connect");
  Click("power");
  awaitState("未连接");
  EXPECT_FALSE(core.System().Read().Services.front().SecureWeb.On);
  Await([&] { return global.state() == QAbstractSocket::UnconnectedState; });
}

}  // namespace
}  // namespace fenwa::desktop
