/*
 * Builds the support texts from file checks, launchd's answer and the logs. `serviceState()`
 * gathers its facts in the background, since launchctl may block for seconds, and `errorReport()`
 * falls back on it when the core cannot export its own logs.
 */
#include "desktop/model/diagnostics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "desktop/client/gui_log.h"
#include "platform/os_version.h"
#include "platform/tools.h"

namespace fenwa::desktop {
namespace {

constexpr std::chrono::seconds kLaunchctlTimeLimit(5);
constexpr int kReportedLogLines = 150;

QString presence(bool present) { return present ? "在" : "不在"; }

QString launchdState(const Context& ctx, platform::Tools& tools, const QString& label) {
  const Context limited = ctx.WithTimeout(kLaunchctlTimeLimit);
  const auto output = tools.Run(limited, {platform::kLaunchctl, {"print", "system/" + label.toStdString()}});
  if (!output.Status) return output.Combined().empty() && !limited.Done() ? "查不到" : "没有加载这个服务";

  // The first line of each key is the service's own; later ones belong to nested blocks.
  QStringList wanted{"state", "pid", "runs", "last exit code", "last exit reason", "last terminating signal"};
  QStringList kept;
  for (const QString& line : QString::fromStdString(output.Combined()).split('\n')) {
    // `removeOne()` succeeds once for each key, which keeps the first match only: "state =
    // running" is kept and a later "state = active" is dropped.
    if (line.contains(" = ") && wanted.removeOne(line.section(" = ", 0, 0).trimmed())) kept << line.trimmed();
  }
  // The command succeeded, so the service is loaded even if none of the wanted keys was found.
  return kept.isEmpty() ? "已加载" : kept.join("，");
}

}  // namespace

Task<QString> Diagnostics::serviceState() {
  // The strings are captured as copies, so the work does not touch the model from its own thread.
  // `tools` is a reference into the environment, which outlives the model.
  return background_.run([&tools = environment_.tools, socket = core_.socketPaths().value(0),
                          label = QString(environment_.bundle.identifier + ".core"),
                          folder = QCoreApplication::applicationDirPath()](const Context& ctx) {
    return QString("服务 socket：%1；服务配置（LaunchDaemon）：%2；核心文件：%3；launchd：%4")
        .arg(presence(QFileInfo::exists(socket)),
             presence(QFileInfo::exists("/Library/LaunchDaemons/" + label + ".plist")),
             presence(!QDir(folder).entryList({"*-core"}).isEmpty()), launchdState(ctx, tools, label));
  });
}

Task<QString> Diagnostics::errorReport(QString appName) {
  const QString lines = GuiLog::tail(kReportedLogLines);
  const QString ownLog = lines.isEmpty() ? QString() : "\r\n【界面日志】\r\n" + lines + "\r\n";
  const auto coreReport = co_await attempt(core_.exportLogs());
  if (coreReport) co_return *coreReport + ownLog;

  const QString state = co_await serviceState();
  // One `arg()` call fills all places in a single pass, so a "%1" inside the log or the state is
  // not taken for a place to fill.
  co_return QString("%1 %2 · %3 · 连不上核心服务\r\n\r\n【服务状态】\r\n%4\r\n%5")
      .arg(appName, environment_.bundle.version, QString::fromStdString(platform::OSVersion()), state,
           ownLog);
}

}  // namespace fenwa::desktop
