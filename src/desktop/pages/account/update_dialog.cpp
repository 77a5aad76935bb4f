#include "desktop/pages/account/update_dialog.h"

#include "desktop/design/design.h"
#include "desktop/i18n/format.h"
#include "desktop/i18n/l.h"

namespace fenwa::desktop {
namespace {

QString megabytes(qint64 bytes) { return Format::fixed(static_cast<double>(bytes) / (1 << 20), 1); }

}  // namespace

UpdateDialog::UpdateDialog(AppModel& model, const UpdateInfo& info) : model_(model), info_(info) {
  const auto closable = [this] { return !info_.value().force && !installing_; };
  const auto title = [this] {
    return "发现新版本 %s"_t(versionName(info_.value().version_name, info_.value().version_code));
  };
  const auto failure = [this] {
    return error_.value().isEmpty() && isIn("failed") ? L::translate(info_.value().error) : error_.value();
  };
  const View bar =
      column(6, {progressBar([this] { return progress(); }),
                 paragraph([this] { return status(); }, Font::regular(12).tabular(), Theme::secondary)
                     .named("status")});
  const View buttons =
      row(10, {
                  spacer(),
                  button("稍后"_t, LookDialogSecondary, [this] { closeDialog(this); })
                      .named("cancel")
                      .visible(closable),
                  button([this] { return primaryTitle(); }, LookDialogPrimary, [this] { primary(); })
                      .named("confirm")
                      .defaultButton()
                      .enabled([this] { return !busy_ && !installing_ && !isIn("downloading"); }),
              });
  column(
      this,
      {column(12,
              {
                  DialogTitle(title, closable),
                  scrollingUpTo(260, paragraph([this] { return text(); }, Font::regular(13), Theme::secondary)
                                         .named("note")),
                  bar.visible([this] { return isIn("downloading") || isIn("ready") || installing_; }),
                  errorText(failure).named("error"),
                  buttons.above(6),
              })
           .padding(24)});
  model.poll(this, std::chrono::milliseconds(500), [this] { watch(); });
}

// Two builds of one version are told apart by their numbers.
QString UpdateDialog::versionName(const QString& name, qint64 code) const {
  const UpdateInfo info = info_;
  return info.version_name == info.current_name && info.version_code > 0
             ? name + " (" + QString::number(code) + ")"
             : name;
}

QString UpdateDialog::text() const {
  const UpdateInfo info = info_;
  const QString note = info.note.trimmed();
  QString text = note.isEmpty() ? QString() : note + "\n\n";
  text += "当前版本 %s"_t(versionName(info.current_name, info.current_code)).str();
  if (info.force) text += "\n" + "这个版本需要更新后才能继续使用。"_t.str();
  return text;
}

double UpdateDialog::progress() const {
  const UpdateInfo info = info_;
  if (installing_ || isIn("ready")) return 1;
  return info.total > 0 ? static_cast<double>(info.done) / static_cast<double>(info.total) : 0;
}

QString UpdateDialog::status() const {
  const UpdateInfo info = info_;
  if (installing_) return "正在安装，完成后会自动重新打开（需要几十秒，期间会断开连接）"_t;
  if (isIn("ready")) return "下载完成，已校验"_t;
  if (info.total < 1) return "正在下载…"_t;
  return "正在下载 %s / %s MB"_t(megabytes(info.done), megabytes(info.total));
}

QString UpdateDialog::primaryTitle() const {
  if (installing_) return "正在安装…"_t;
  if (isIn("downloading")) return "正在下载…"_t;
  if (isIn("ready")) return "安装并重新打开"_t;
  return isIn("failed") ? "重新下载"_t : "立即更新"_t;
}

void UpdateDialog::primary() {
  if (busy_) return;
  if (isIn("ready")) {
    error_ = QString();
    model_.request(this, model_.core().updateInstall())
        .busy(busy_)
        .onError([this](const CoreError& failure) {
          error_ = failure.message;
          reload();  // A package that failed its checks is gone, and the state offers a new download.
        })
        .then([this] { installing_ = true; });
  } else {
    model_.request(this, model_.core().updateDownload(isIn("failed")))
        .busy(busy_)
        .errorTo(error_)
        .then([this](const UpdateInfo& info) { info_ = info; });
  }
}

void UpdateDialog::watch() {
  if (!polling_ && isIn("downloading")) reload();
}

void UpdateDialog::reload() {
  model_.request(this, model_.core().update(false))
      .busy(polling_)
      .quiet()
      .then([this](const UpdateInfo& info) { info_ = info; });
}

}  // namespace fenwa::desktop
