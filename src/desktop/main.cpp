#include <thread>

#include <QApplication>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QSettings>

#include "desktop/client/gui_log.h"
#include "desktop/design/style.h"
#include "desktop/shell/app_delegate.h"
#include "desktop/shell/bundle.h"
#include "desktop/shell/single_instance.h"
#include "platform/folders.h"
#include "platform/login_item.h"
#include "platform/os_version.h"
#include "platform/tools.h"

namespace fenwa::desktop {
namespace {

void openLog(const Bundle& bundle) {
  if (const auto folder = platform::UserLogFolder()) {
    GuiLog::open((*folder / bundle.identifier.toStdString() / "gui.log").c_str());
  }
  GuiLog::write(GuiLog::info, QString("界面启动（版本 %1，%2，进程 %3）")
                                  .arg(bundle.version, QString::fromStdString(platform::OSVersion()),
                                       QString::number(QCoreApplication::applicationPid())));
}

int run() {
  const Bundle bundle = currentBundle();
  const bool launchedAtLogin =
      QApplication::arguments().contains(QString::fromUtf8(platform::kAutostartArgument));
  const SingleInstance instance(bundle.identifier);
  if (!instance.isFirst()) {
    if (!launchedAtLogin) instance.wakeFirst();
    return 0;
  }
  // The first screen shows the dock icon: another thread decodes the logo while this one builds the window.
  const std::jthread logoWork(bundledLogo);
  // Qt reads the system's font list the first time that text is measured; its font database locks itself.
  const std::jthread fontWork([] { QFontDatabase::families(); });
  openLog(bundle);
  installDesign();

  SystemScheduler scheduler;
  // On macOS these two names make the bundle's own domain of user defaults.
  QSettings defaults("fenwa.com", "mac." + bundle.tenantId);
  const auto tools = platform::SystemTools(
      platform::UserSupportFolder().value_or(platform::TemporaryFolder()) / bundle.identifier.toStdString());
  AppModel model({.bundle = bundle,
                  .socketPaths = CoreClient::socketPathsOf(bundle.tenantId),
                  .scheduler = scheduler,
                  .defaults = defaults,
                  .tools = *tools,
                  .openInBrowser = QDesktopServices::openUrl,
                  .launchedAtLogin = launchedAtLogin});
  AppDelegate delegate(model);
  QObject::connect(&instance, &SingleInstance::openedAgain, &delegate, &AppDelegate::showWindow);
  return QApplication::exec();
}

}  // namespace
}  // namespace fenwa::desktop

int main(int argc, char** argv) {
  // The support chat's web view, which is loaded only when it is opened, needs this from the start.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  const QApplication application(argc, argv);
  return fenwa::desktop::run();
}
