// The two long lists in the real window: what a refresh and a scroll step cost the main thread, from the
// core's answer to the painted pixels, and that a hidden window costs no painting at all.

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "support/desktop/window_fixture.h"
#include "support/figure.h"

namespace fenwa::desktop {
namespace {

using namespace std::chrono_literals;
using testing::Settle;

// About one frame of a 60 Hz screen.
constexpr double kFrameMillis = 16;
constexpr int kRounds = 41;

// Tags and order stay the same in each round while every latency moves by one, so a refresh has
// all rows to update. Node 60 has 420 + 1, modulo 400, which is 21 in round 1 and 22 in round 2.
QByteArray nodeList(int round) {
  const QStringList regions{"HK", "JP", "US", "SG", "TW", "DE", "GB"};
  QJsonArray nodes;
  QJsonObject latency;
  for (int i = 0; i < 1000; ++i) {
    const QString tag = QString("香港 IPLC 专线 %1").arg(i);
    nodes += QJsonObject{{"tag", tag}, {"type", "trojan"}, {"region", regions[i % regions.size()]}};
    latency[tag] = (i * 7 + round) % 400;
  }
  return QJsonDocument(QJsonObject{{"nodes", nodes}, {"latency", latency}}).toJson(QJsonDocument::Compact);
}

// The list slides by one each round: round 1 loses id 0 and gains id 300. Those that stay have one
// byte more in "down", so a refresh removes, adds and changes rows at once.
QByteArray connections(int round) {
  QJsonArray items;
  for (int i = round; i < round + 300; ++i) {
    items += QJsonObject{{"id", QString::number(i)}, {"host", QString("www%1.example.test:443").arg(i)},
                         {"process", "Safari"},      {"protocol", "tls"},
                         {"route", "香港 01"},       {"down", i * 4096 + round},
                         {"created_at", 1},          {"live", true}};
  }
  return QJsonDocument(items).toJson(QJsonDocument::Compact);
}

// A filter on the application sees the events of all its objects, so this counts paint events of
// widgets, not frames. Returning false lets each event go on, and QObject's destructor takes the
// filter away.
class PaintCounter : public QObject {
 public:
  PaintCounter() { qApp->installEventFilter(this); }

  bool eventFilter(QObject*, QEvent* event) override {
    paints += event->type() == QEvent::Paint ? 1 : 0;
    return false;
  }

  int paints = 0;
};

class Lists : public testing::WindowTest {
 public:
  void TestBody() override {
    status["state"] = "running";
    // Round 0 is what the page first fills with; measure goes on from round 1, so its first
    // refresh already brings a change.
    core.Answer(protocol::kConnections, connections(0));
    StartAt(Page::activity);
    measure("300 connections", "connections", protocol::kConnections, connections);

    core.Answer(protocol::kNodes, nodeList(0));
    model.navigate(Page::connect);
    clock.Advance(2s);
    measure("1,000 nodes", "nodes", protocol::kNodes, nodeList);
    measureHidden();
  }

 private:
  void measure(const std::string& what, const char* name, const protocol::Route& route,
               QByteArray (*answer)(int)) {
    QScrollBar* bar = Find<QTableView>(name)->verticalScrollBar();
    std::vector<double> steps;
    std::vector<double> refreshes;
    int drift = 0;
    for (int round = 1; round <= kRounds; ++round) {
      // setValue stops at the bottom, where nothing would repaint and timePainted would throw. The
      // list must therefore have room for 41 × 3 = 123 steps.
      steps.push_back(timePainted([&] { bar->setValue(bar->value() + 3 * bar->singleStep()); }));

      const int position = bar->value();
      core.Answer(route, answer(round));
      // Held before the clock moves, so that the answer to the refresh arrives only with Release,
      // inside the timed part.
      core.Hold(route);
      clock.Advance(2s);
      refreshes.push_back(timePainted([&] { core.Release(route); }));
      // Absolute, so that shifts of +5 and -5 add up to 10 rather than cancel out.
      drift += std::abs(bar->value() - position);
    }
    bench::ReportAtMost(what + ": refresh", bench::Median(refreshes), kFrameMillis, "ms",
                        "read, decode and paint");
    bench::ReportAtMost(what + ": scroll step", bench::Median(steps), kFrameMillis, "ms");
    bench::ReportAtMost(what + ": scrolled by refreshes", drift, 0, "pt");
  }

  // A change that painted nothing would look very fast, so it throws instead of giving a time.
  double timePainted(const std::function<void()>& change) {
    const PaintCounter counter;
    const double millis = bench::TimeMillis([&] {
      change();
      Settle();
    });
    if (counter.paints == 0) throw std::runtime_error("nothing was painted");
    return millis;
  }

  void measureHidden() {
    // Closed and settled before the counter exists, so that paints caused by closing are left out.
    Window().close();
    Settle();
    const PaintCounter counter;
    for (int round = 0; round < 10; ++round) {
      core.Answer(protocol::kNodes, nodeList(round));
      clock.Advance(2s);
      QTest::qWait(100);
    }
    bench::ReportAtMost("Repaints while the window is hidden", counter.paints, 0, "paints");
  }
};

}  // namespace
}  // namespace fenwa::desktop

int main(int argc, char** argv) {
  // Both variables must be set before QApplication reads them. A scale of 2 means four times the
  // pixels to paint.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_SCALE_FACTOR", "2");
  const QApplication application(argc, argv);
  fenwa::desktop::Lists().TestBody();
}
