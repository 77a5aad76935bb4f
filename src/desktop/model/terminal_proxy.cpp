/*
 * Finds proxy settings that point to a local port where nothing runs, and clears or ignores them
 * when asked. The scan and the clean-up run as background tasks that call launchctl for the
 * environment variables, and their results are stored in properties once the await is over. A
 * check fills the findings, while ignoring or clearing empties them; ignoring also stores their
 * fingerprint, so that a later check leaves the same set out.
 */
#include "desktop/model/terminal_proxy.h"

#include "desktop/client/gui_log.h"
#include "desktop/i18n/l.h"
#include "platform/folders.h"
#include "platform/tools.h"

namespace fenwa::desktop {
namespace {

constexpr std::chrono::seconds kLaunchctlTimeLimit(10);

platform::Output launchctl(const Context& ctx, platform::Tools& tools, const char* verb,
                           const QString& name) {
  // Each call gets its own limit of 10 seconds within the context of the task, so a scan over
  // several names can take longer than that in total.
  return tools.Run(ctx.WithTimeout(kLaunchctlTimeLimit), {platform::kLaunchctl, {verb, name.toStdString()}});
}

QString listed(const QStringList& items) { return items.join(L::current() == L::Lang::en ? ", " : "、"); }

QString reportOf(const ProxyEnv::Result& result) {
  QStringList sentences;
  // With 2 places disabled and one file that could not be changed, the report has three sentences:
  // the count, the advice to reopen programs, and the file. If nothing was disabled and nothing
  // failed, the settings had already gone.
  if (result.lines > 0) {
    sentences << (result.backups.isEmpty()
                      ? "已停用 %d 处代理设置。"_t(result.lines)
                      : "已停用 %d 处代理设置，原文件已备份为 %s。"_t(result.lines, listed(result.backups)));
    sentences << "请重新打开终端和 Codex 等程序后再试。"_t;
  }
  if (!result.failed.isEmpty())
    sentences << "这些文件没能修改，请手动删除里面的代理设置：%s"_t(result.failed.join("；"));
  if (sentences.isEmpty()) sentences << "这些设置已经不在了，不用处理。"_t;
  return sentences.join('\n');
}

void log(const ProxyEnv::Result& result) {
  QString line = QString("清除终端代理设置：停用 %1 处").arg(result.lines);
  if (!result.backups.isEmpty()) line += "，备份 " + result.backups.join("、");
  if (!result.failed.isEmpty()) line += "；没能修改：" + result.failed.join("；");
  GuiLog::write(result.failed.isEmpty() ? GuiLog::info : GuiLog::warning, line);
}

Task<ProxyEnv::Findings> scanIn(Background& background, platform::Tools& tools) {
  const QString home = platform::HomeFolder().value_or("/").c_str();
  return background.run([&tools, home](const Context& ctx) {
    return ProxyEnv::scan(home, ProxyEnv::refused, [&](const QString& name) {
      return QString::fromStdString(launchctl(ctx, tools, "getenv", name).Out);
    });
  });
}

Task<ProxyEnv::Result> clearIn(Background& background, platform::Tools& tools,
                               const ProxyEnv::Findings& findings, const QString& app) {
  // The findings and the name are copied into the task, because the caller's references need not
  // last as long as it does; the tools are held by reference and must outlive it.
  return background.run([&tools, findings, app](const Context& ctx) {
    return ProxyEnv::clear(findings, app, QDateTime::currentDateTime(), [&](const QString& name) {
      return launchctl(ctx, tools, "unsetenv", name).Status;
    });
  });
}

}  // namespace

QString TerminalProxy::warning() const {
  return "%s 里把代理设成了 %s，那里已经没有程序在运行，Codex、终端里的 curl / git 等会连不上网络。本软件接管全部流量，不需要这项设置。"_t(
      listed(findings().places()), listed(findings().endpoints()));
}

QString TerminalProxy::report() const {
  const std::optional<ProxyEnv::Result>& cleared = cleared_.value();
  return cleared ? reportOf(*cleared) : QString();
}

Task<> TerminalProxy::check() {
  ProxyEnv::Findings found = co_await scanIn(background_, tools_);
  if (found.fingerprint() == settings_.get(setting::kProxyEnvIgnored)) found = {};
  // This comparison has to come before the new findings are stored. It keeps repeated checks from
  // logging the same settings again.
  if (!found.isEmpty() && found != findings()) {
    GuiLog::write(GuiLog::warning, "终端代理设置指向没有程序在运行的本机端口：" + found.places().join("、") +
                                       " → " + found.endpoints().join("、"));
  }
  findings_ = found;
}

void TerminalProxy::ignore() {
  if (findings().isEmpty()) return;
  // The fingerprint is taken from the findings, so it must be saved before they are emptied.
  settings_.set(setting::kProxyEnvIgnored, findings().fingerprint());
  findings_ = ProxyEnv::Findings();
  GuiLog::write(GuiLog::info, "终端代理设置：用户选择忽略");
}

Task<> TerminalProxy::clear(QString app) {
  if (clearing_ || findings().isEmpty()) co_return;
  clearing_ = true;
  const ProxyEnv::Result result = co_await clearIn(background_, tools_, findings(), app);
  clearing_ = false;
  findings_ = ProxyEnv::Findings();
  cleared_ = result;
  log(result);
}

}  // namespace fenwa::desktop
