#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>

#include "support/desktop/grid_cells.h"
#include "support/desktop/window_fixture.h"

namespace fenwa::desktop {
namespace {

using namespace std::chrono_literals;
using protocol::kConnections;
using protocol::kConnectionsClose;
using testing::CellControl;
using testing::Cells;

class ActivityPageTest : public testing::WindowTest {
 protected:
  ActivityPageTest() {
    status["state"] = "running";
    const QByteArray started = QByteArray::number(qint64{(clock.now() - 3725s).time_since_epoch().count()});
    core.Answer(kConnections, R"([
      {"id": "a", "live": true, "host": "example.test", "process": "Chrome", "protocol": "tls", "route": "香港 01",
       "down": 1536, "up": 2048, "created_at": )" +
                                  started + R"(},
      {"id": "gone", "host": "closed.test"},
      {"id": "b", "live": true, "host": "10.0.0.1", "network": "udp"}])");
  }

  QTableView* list() { return Find<QTableView>("connections"); }
};

TEST_F(ActivityPageTest, ListsAndSearchesTheLiveConnections) {
  StartAt(Page::activity);
  EXPECT_EQ(Cells(list()), (QStringList{"example.test, Chrome · HTTPS · 1:02:05, 香港 01, ↓ 1.5 KB   ↑ 2 KB",
                                        "10.0.0.1, UDP, 直连, ↓ 0 B   ↑ 0 B"}));
  Type("search", " CHROME ");
  EXPECT_EQ(Cells(list()).size(), 1);
  EXPECT_EQ(TextOf("count"), "连接中 2");
  Type("search", "closed");
  EXPECT_TRUE(Shows("没有匹配的连接"));
}

TEST_F(ActivityPageTest, AsksOnlyWhileConnectedAndInSightAndKeepsTheListOnFailure) {
  StartAt(Page::activity);
  clock.Advance(2s);
  EXPECT_TRUE(Cells(list()).front().contains("1:02:07"));

  core.Refuse(kConnections, "busy");
  clock.Advance(2s);
  EXPECT_EQ(Cells(list()).size(), 2);
  EXPECT_EQ(Toast(), "");

  core.Answer(kConnections, "null");
  clock.Advance(2s);
  EXPECT_TRUE(Shows("暂无连接"));
  EXPECT_FALSE(IsEnabled("closeAll"));

  core.ForgetCalls();
  model.setWindowVisible(false);
  clock.Advance(4s);
  model.setWindowVisible(true);
  model.toggleConnect();
  clock.Advance(4s);
  Click("返回首页");
  model.toggleConnect();
  clock.Advance(4s);
  EXPECT_EQ(model.page(), Page::connect);
  EXPECT_EQ(core.Count(kConnections), 0U);
}

TEST_F(ActivityPageTest, ClosesOneOrAllAndReloadsWhateverTheAnswer) {
  StartAt(Page::activity);
  core.ForgetCalls();
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, {100, 20});
  EXPECT_EQ(core.Count(kConnectionsClose), 0U);
  testing::ClickCell(list(), 1);
  EXPECT_EQ(core.LastBody(kConnectionsClose)["id"], "b");

  core.Refuse(kConnectionsClose, "no such connection");
  Click("closeAll");
  EXPECT_EQ(core.LastBody(kConnectionsClose)["id"], "");
  EXPECT_EQ(core.Count(kConnections), 2U);
  EXPECT_EQ(Toast(), "");
}

TEST_F(ActivityPageTest, AClickOrAMenuNeverActsOnARowThatMovedUnderIt) {
  const auto openMenu = [this] {
    QContextMenuEvent event(QContextMenuEvent::Mouse, {100, 20}, {100, 20});
    QApplication::sendEvent(list()->viewport(), &event);
  };
  StartAt(Page::activity);
  QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, CellControl(list(), 0));
  core.Answer(kConnections, R"([{"id": "c", "live": true, "host": "c.test"}])");
  clock.Advance(2s);
  QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, CellControl(list(), 0));
  EXPECT_EQ(core.Count(kConnectionsClose), 0U);

  openMenu();
  Choose("复制域名");
  EXPECT_EQ(QApplication::clipboard()->text(), "c.test");

  openMenu();
  core.Answer(kConnections, R"([{"id": "d", "live": true}])");
  clock.Advance(2s);
  Choose("关闭连接");
  EXPECT_EQ(core.LastBody(kConnectionsClose)["id"], "c");
}

}  // namespace
}  // namespace fenwa::desktop
