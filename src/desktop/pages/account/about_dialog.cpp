/*
 * Builds the dialog with the provider's logo, name, slogan, version and links, and runs the update
 * check that is started from it. Most texts that depend on the model are passed as functions that
 * read it when they are evaluated, not as fixed strings. The answer to the check is handled
 * through the model and the dialog stack alone, so it can still be used after this dialog has
 * closed.
 */
#include "desktop/pages/account/about_dialog.h"

#include "desktop/design/design.h"
#include "desktop/i18n/format.h"

namespace fenwa::desktop {
namespace {

constexpr TextOptions kCentered{.align = Qt::AlignHCenter};

View aboutRow(const QString& icon, Text title, Text sub, Action action) {
  return LookHoverButton(
      row(12,
          {
              symbol(icon, Font::regular(14)).size(32, 32).background(Surface{8, Theme::bg}),
              column(2, {label(std::move(title), Font::semibold(14)),
                         label(std::move(sub), Font::regular(12), Theme::secondary)})
                  .grow(),
              symbol("chevron.right", Font::medium(12), Theme::secondary),
          })
          .padding(16, 12),
      std::move(action));
}

// The link is given as a pointer to a member of Info, so the click and the visibility both read
// the address that the model holds at that moment. A row whose address is empty stays hidden.
View linkRow(AppModel& model, const QString& icon, Text title, Text sub, QString Info::* address) {
  return aboutRow(icon, std::move(title), std::move(sub),
                  [&model, address] { model.open(model.info().*address); })
      .visible([&model, address] { return !(model.info().*address).isEmpty(); });
}

Text versionLine(AppModel& model) {
  const QString version = model.tenant().version();
  const qint64 code = model.info().version_code;
  // A code below 1 counts as unknown and is left out: version 1.2 with code 0 shows just 1.2,
  // while with code 35 it shows 1.2 and 35 in brackets.
  return code < 1 ? "版本 %s"_t(version) : "版本 %s（%d）"_t(version, code);
}

}  // namespace

AboutDialog::AboutDialog(AppModel& model) : model_(model) {
  const auto appName = [&model] { return model.appName(); };
  const auto slogan = [&model] { return model.hello().slogan; };
  const View links = dividedColumn({
      linkRow(model, "globe", "官方网站"_t, "在浏览器中打开服务商官网"_t, &Info::website),
      linkRow(model, "checkmark.shield", "隐私政策"_t, "了解个人信息如何被收集和使用"_t, &Info::privacy_url),
      linkRow(model, "doc.text", "用户条款"_t, "使用服务前请阅读"_t, &Info::terms_url),
      aboutRow(
          "arrow.clockwise", [this] { return checking_ ? "正在检查…"_t : "检查更新"_t; },
          [&model] { return "当前版本 %s"_t(model.tenant().version()); }, [this] { check(); })
          .named("check"),
  });
  const View content = column(
      0, {
             LogoView([&model] { return model.logo(); }, appName, 72).centered().above(20),
             label(appName, Font::semibold(22), Theme::text, kCentered).above(16),
             paragraph(slogan, Font::regular(13), Theme::secondary, kCentered).above(8).visible([slogan] {
               // A slogan made of nothing but spaces counts as none, and its paragraph is hidden.
               return !Format::withoutEdgeSpaces(slogan()).isEmpty();
             }),
             label([&model] { return versionLine(model); }, Font::regular(12), Theme::secondary, kCentered)
                 .named("version")
                 .padding(0, 14, 0, 20),
             links.background(Surface{12, Theme::clear, Theme::border}),
         });
  const View close = IconCircleButton("xmark", "关闭"_t, [this] { closeDialog(this); }).named("close");
  column(this, {content.overlay(close, Qt::AlignTop | Qt::AlignRight).padding(24)});
}

void AboutDialog::check() {
  // The same flag sets the text of the row, so the row tells why a second click does nothing.
  if (checking_) return;
  // The answer may come when this dialog has made way for another, which only a mandatory release replaces.
  const auto self = model_.dialogs().current();
  // The handler captures the model and the dialog entry but not this widget, which may be gone by
  // the time the answer arrives.
  model_.request(this, model_.core().update(true))
      .busy(checking_)
      .commit([&model = model_, self](const UpdateInfo& update) {
        if (!update.available) return model.show("已是最新版本"_t);
        const auto& open = model.dialogs().current();
        // An optional release is offered when nothing is open or this dialog still is, and left
        // out when another one has taken its place.
        if (!open || open == self || update.force) model.offerUpdate(update);
      });
}

}  // namespace fenwa::desktop
