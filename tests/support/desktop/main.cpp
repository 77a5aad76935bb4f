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

}  // namespace

// The main() of every desktop test: an application without a screen, in a home folder of its own.
int main(int argc, char** argv) {
  const fenwa::testing::TempDir home;
  for (const char* variable :
       {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    qputenv(variable, home.Path().c_str());
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(printUnlessOffScreenRemark);

  testing::InitGoogleTest(&argc, argv);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // The chat's web view needs it.
  const QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
