#include <unistd.h>

#include <iostream>

#include <QApplication>
#include <gtest/gtest.h>

#include "support/environment.h"

namespace {

// Qt remarks on each thing that cannot be done without a screen.
void printUnlessOffScreenRemark(QtMsgType, const QMessageLogContext&, const QString& message) {
  if (message.startsWith("This plugin does not support") || message.contains("systemTrayWindowChanged"))
    return;
  std::cerr << message.toStdString() << '\n';
}

// Whatever a page asks for leads to this machine, and no test finds the developer's keychain.
void confineChat() {
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
          R"(--disable-gpu --log-level=3 --no-proxy-server --host-resolver-rules="MAP * 127.0.0.1")");
  qputenv("QT_QUICK_BACKEND", "software");
  qputenv("QT_LOGGING_RULES", "qt.webenginecontext=false");
  qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");  // As root it cannot start otherwise.
  QCoreApplication::addLibraryPath(fenwa::testing::BuiltProgram("FenwaClient").parent_path().c_str());
}

}  // namespace

// The main() of every desktop test: an application without a screen, in a home folder of its own.
int main(int argc, char** argv) {
  const fenwa::testing::TempDir home;
  for (const char* variable :
       {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    qputenv(variable, home.Path().c_str());
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  confineChat();
  qInstallMessageHandler(printUnlessOffScreenRemark);

  testing::InitGoogleTest(&argc, argv);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // The chat's web view needs it.
  const QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
