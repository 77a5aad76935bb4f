/*
 * Checks the node grid of the home page: its row texts, choosing by mouse and keyboard, refreshes,
 * and what stands in for a list that is empty or may not be used. Tests edit the fixture's nodes
 * object, and a start, a click or a clock step then brings the change to the page. Cell 0 is the
 * automatic choice, so the nodes themselves begin at cell 1.
 */
#include <QJsonArray>
#include <QScrollBar>

#include "support/desktop/grid_cells.h"
#include "support/desktop/window_fixture.h"

namespace fenwa::desktop {
namespace {

using namespace std::chrono_literals;
using testing::Cells;
using testing::ClickCell;
using testing::JsonObject;

class NodeListTest : public testing::WindowTest {
 protected:
  QTableView* grid() { return Find<QTableView>("nodes"); }
};

TEST_F(NodeListTest, RowsShowTheirLatency) {
  Start();
  EXPECT_EQ(Cells(grid()), (QStringList{"自动选择, 自动连接低延迟节点", "香港 01, Shadowsocks",
                                        "日本 01, Trojan", "美国 01, VMess"}));

  nodes["testing"] = true;
  // The three latency cases side by side: 48 is shown as is, 0 means a timeout, and a node with no
  // entry counts as still being tested.
  nodes["latency"] = JsonObject(R"({"🇭🇰 香港 01": 48, "🇯🇵 日本 01": 0})");
  nodes["auto_pick"] = "🇭🇰 香港 01";
  Click("testLatency");
  clock.Advance(1s);
  EXPECT_EQ(Cells(grid()), (QStringList{"自动选择, 最低延迟：香港 01, 48 ms", "香港 01, Shadowsocks, 48 ms",
                                        "日本 01, Trojan, 超时", "美国 01, VMess, 测试中"}));
  EXPECT_FALSE(IsEnabled("测速中…"));

  // This node's latency is 0, so the automatic row names it without adding a figure.
  nodes["auto_pick"] = "🇯🇵 日本 01";
  clock.Advance(1s);
  EXPECT_EQ(Cells(grid()).front(), "自动选择, 最低延迟：日本 01");
}

TEST_F(NodeListTest, AClickOrAKeyChoosesANodeThatIsNotChosenYet) {
  Start();
  ClickCell(grid(), 0);
  // The automatic choice is already in force, so clicking it sends nothing.
  EXPECT_EQ(core.Count(protocol::kPrefs), 0U);
  ClickCell(grid(), 2);
  EXPECT_EQ(core.LastBody(protocol::kPrefs)["node"], "🇯🇵 日本 01");
  EXPECT_EQ(testing::CellIndex(grid(), 2).data(Qt::CheckStateRole), Qt::Checked);

  grid()->setFocus(Qt::TabFocusReason);
  // The keys start from the clicked cell 2 and end on cell 3, the last node, which Space then
  // chooses.
  for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Space}) Press(key);
  EXPECT_EQ(core.LastBody(protocol::kPrefs)["node"], "🇺🇸 美国 01");
}

TEST_F(NodeListTest, ARefreshKeepsTheScrollPosition) {
  QJsonArray many;
  for (int i = 0; i < 1000; ++i) many += QJsonObject{{"tag", QString::number(i)}};
  nodes["nodes"] = many;
  Start();
  grid()->setCurrentIndex(testing::CellIndex(grid(), 1));
  // The scroll value is set after the current cell, because making a cell current can itself
  // scroll the view.
  grid()->verticalScrollBar()->setValue(12345);

  many.prepend(QJsonObject{{"tag", "new"}});
  many.prepend(QJsonObject{{"tag", "newer"}});
  nodes["nodes"] = many;
  Click("updateNodes");
  EXPECT_EQ(TextOf("nodeCount"), "1002");
  EXPECT_EQ(grid()->verticalScrollBar()->value(), 12345);
  // Node "0" has moved from cell 1 to cell 3 behind the two new nodes. The current cell follows
  // the node, not the position.
  EXPECT_EQ(grid()->currentIndex().data(), "0");
}

TEST_F(NodeListTest, AnEmptyListSaysWhyAndSyncsAgain) {
  // Taking the list out leaves no nodes entry at all and keeps the nodes for the successful sync
  // at the end.
  const QJsonValue listed = nodes.take("nodes");
  core.Hold(protocol::kNodes);
  Start();
  EXPECT_EQ(TextOf("nodesArea"), "正在同步节点… 稍等片刻。");
  core.Release(protocol::kNodes);
  EXPECT_EQ(TextOf("nodesArea"), "节点同步失败 还没有节点，请更新节点。 重新同步");
  EXPECT_FALSE(IsEnabled("testLatency"));

  // A reason reported by the core replaces the general advice to update the nodes.
  nodes["last_error"] = "订阅下载失败";
  Click("emptyAction");
  EXPECT_TRUE(Texts("nodesArea").contains("订阅下载失败"));

  nodes["nodes"] = listed;
  core.Hold(protocol::kNodesUpdate);
  Click("emptyAction");
  EXPECT_EQ(TextOf("nodesArea"), "正在同步节点… 稍等片刻。");
  EXPECT_FALSE(IsEnabled("正在更新…"));
  core.Release(protocol::kNodesUpdate);
  EXPECT_EQ(Cells(grid()).size(), 4);
}

TEST_F(NodeListTest, AnUnusablePlanHidesTheNodesUnlessConnected) {
  Start();
  const std::tuple<QByteArray, QString, Page> cases[] = {{"none", "尚未开通套餐", Page::store},
                                                         {"expired", "套餐已到期", Page::account},
                                                         {"exhausted", "本周期流量已用尽", Page::account}};
  for (const auto& [state, title, next] : cases) {
    core.Answer(protocol::kAccount, R"({"state": ")" + state + R"("})");
    model.loadAccount();
    EXPECT_EQ(Texts("nodesArea").front(), title);
    Click("emptyAction");
    EXPECT_EQ(model.page(), next);
    // The click has left the home page, so the next case needs to come back to it.
    model.navigate(Page::connect);
  }
  // The account is still exhausted from the last case, and being connected is enough to show the 4
  // cells again.
  status["state"] = "running";
  clock.Advance(1s);
  EXPECT_EQ(Cells(grid()).size(), 4);
}

}  // namespace
}  // namespace fenwa::desktop
