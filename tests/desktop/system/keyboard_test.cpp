/*
 * Signs in, connects, orders a plan and pays for it, with the window driven by keys alone.
 * Controls are reached with Tab and pressed with Space, so one that is missing from the focus
 * order fails the test.
 */
#include <QApplication>
#include <QTest>

#include "support/child_process.h"
#include "support/desktop/system_fixture.h"

namespace fenwa::desktop {
namespace {

class Keyboard : public testing::DesktopSystemTest {
 protected:
  // Reaches a control with Tab alone.
  void TabTo(const QString& target) {
    Await([&] { return Has(target) && IsEnabled(target); });
    // Focus is looked at before each press, so a control that has it already costs none; the limit
    // of 100 presses ends a walk round a window whose Tab order leaves the target out.
    for (int presses = 0; !Find(target)->hasFocus(); ++presses) {
      if (presses == 100) throw std::runtime_error("Tab never reaches " + target.toStdString());
      Press(Qt::Key_Tab);
    }
  }

  void Use(const QString& target) {
    TabTo(target);
    Press(Qt::Key_Space);
  }
};

TEST_F(Keyboard, SignsInConnectsAndBuys) {
  core.Must(protocol::kPrefs, R"({"tun": false})");
  StartSignedOut();
  for (const auto& [field, text] :
       {std::pair("email", sandbox.Info().Email), {"password", sandbox.Info().Password}}) {
    TabTo(field);
    QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(text));
  }
  Press(Qt::Key_Return);

  Await([this] { return !model.nodes().nodes.isEmpty(); });
  Use("power");
  AwaitText("连接正常");

  for (const char* control : {"page-store", "buy-2", "placeOrder"}) Use(control);
  Await([this] { return !openedLinks.isEmpty(); });

  // The payment happens in the browser; the window learns of it when asked, or by itself.
  const testing::SandboxInfo& info = sandbox.Info();
  // curl stands in for the browser: "--data" with an empty body makes it a POST, and
  // "--connect-to" sends it to the sandbox's address while the link keeps its own host name.
  testing::RunToEnd({"curl", "--fail", "--silent", "--noproxy", "*", "--cacert", info.CaFile, "--data", "",
                     "--connect-to", "::" + info.Address + ":",
                     QUrl(openedLinks.front()).toString(QUrl::FullyEncoded).toStdString()});
  const auto paid = [this] { return Has("status") && TextOf("status") == "已完成"; };
  // Either outcome ends the wait, since the order may turn to paid before the check button can be
  // used.
  Await([&] { return paid() || (Has("check") && IsEnabled("check")); });
  if (!paid()) Use("check");
  Await(paid);
}

}  // namespace
}  // namespace fenwa::desktop
