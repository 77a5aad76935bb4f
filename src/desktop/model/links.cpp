/*
 * Checks an address, hands it to the desktop, and falls back on a command run in the background
 * and then on a dialog. The log entries name the host only, which keeps the path and query of a
 * link out of the log.
 */
#include "desktop/model/links.h"

#include <QClipboard>
#include <QGuiApplication>

#include "desktop/client/gui_log.h"
#include "platform/tools.h"

namespace fenwa::desktop {
namespace {

constexpr std::chrono::seconds kOpenerTimeLimit(30);
constexpr qsizetype kLoggedFailureLength = 200;

// What the command said when it failed.
std::optional<QString> runOpener(const Context& ctx, platform::Tools& tools, const QString& link) {
  const auto output = tools.Run(ctx.WithTimeout(kOpenerTimeLimit), {platform::kOpen, {link.toStdString()}});
  if (output.Status) return std::nullopt;
  // Prefers what the command wrote to its error output; when that is empty, for instance because
  // it never started, the runner's own message is used.
  return QString::fromStdString(output.Err.empty() ? output.Status.error().Message : output.Err).trimmed();
}

}  // namespace

std::optional<QUrl> webURL(const QString& text) {
  // Compared as written, because QUrl lower-cases the scheme.
  if (!text.startsWith("https:") && !text.startsWith("http:")) return std::nullopt;
  const QUrl url(text);
  // The host test rejects text such as "https:page", which parses as a URL with a path but no
  // host.
  return url.isValid() && !url.host().isEmpty() ? std::optional(url) : std::nullopt;
}

void copyToClipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }

void Links::open(const QString& address) {
  const QString text = address.trimmed();
  if (text.isEmpty()) return;
  const auto url = webURL(text);
  if (!url) {
    GuiLog::write(GuiLog::warning, "没有打开网页：不是 http(s) 网址");
  } else if (environment_.openInBrowser(*url)) {
    GuiLog::write(GuiLog::info, QString("已在浏览器打开（%1，?）").arg(url->host()));
  } else {
    GuiLog::write(GuiLog::error, QString("打开网页失败（%1）；改用 open 命令").arg(url->host()));
    openWithCommand(*url);
  }
}

// Takes the URL by value, because `open()` does not wait for this task and its own copy is gone
// once it returns.
Task<> Links::openWithCommand(QUrl url) {
  const QString link = url.toString(QUrl::FullyEncoded);
  auto opening = background_.run(
      [&tools = environment_.tools, link](const Context& ctx) { return runOpener(ctx, tools, link); });
  const std::optional<QString> failure = co_await opening;
  if (!failure) {
    GuiLog::write(GuiLog::info, QString("已用 open 命令打开（%1）").arg(url.host()));
    co_return;
  }
  // The command's message can be of any length, so the log gets its first 200 characters.
  GuiLog::write(GuiLog::error, QString("open 命令也没打开（%1）：%2；请用户复制链接")
                                   .arg(url.host(), failure->left(kLoggedFailureLength)));
  dialogs_.show(to::Confirm{"没能打开浏览器"_t, "请复制链接，粘贴到浏览器的地址栏里打开："_t + "\n" + link,
                            "复制链接"_t, [this, link] { return copyLink(link); }},
                Dialogs::kWideWidth);
}

// A task only because the dialog's action has to be one; it finishes without waiting for anything.
Task<> Links::copyLink(QString link) {
  copyToClipboard(link);
  toasts_.show("链接已复制"_t);
  co_return;
}

}  // namespace fenwa::desktop
