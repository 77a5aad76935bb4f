/*
 * Builds the waiting screen as one centred column; the help rows join it only when the view is
 * made with `unreachable` set. That flag is read once, in the constructor, so going from starting
 * to unreachable takes a new view. The logo, the name, the reason and the confirmation are handed
 * over as functions instead of values, because they can change while the view is up.
 */
#include "desktop/shell/splash_view.h"

#include <QPainter>

#include "desktop/client/gui_log.h"
#include "desktop/design/design.h"
#include "desktop/pages/support/support_chat.h"
#include "desktop/shell/bundle.h"
#include "desktop/shell/logo_art.h"
#include "desktop/shell/main_window.h"

namespace fenwa::desktop {
namespace {

constexpr int kIconSide = 104;
constexpr int kTextWidth = 420;
constexpr StackOptions kCentered{.spacing = 0, .align = Align::center};

// The Dock's icon, drawn for the pixels that it covers.
View dockIconView(AppModel& model, int side) {
  const Value<QImage> logo = [&model] { return model.logo().isNull() ? bundledLogo() : model.logo(); };
  const auto paint = [](QPainter& painter, const QRect& rect, const QImage& shown) {
    // `rect` is in points, so at a pixel ratio of 2 the 104-point icon is made 208 pixels wide. At
    // 104 pixels it would be stretched and blurred.
    const int pixels = qRound(rect.width() * painter.device()->devicePixelRatioF());
    painter.drawImage(rect, LogoArt::dockIcon(shown, pixels));
  };
  return canvas(logo, paint).size(side, side);
}

View splashButton(Text title, Action action) {
  return button(std::move(title), LookDialogSecondary.minWidth(130), std::move(action));
}

}  // namespace

SplashView::SplashView(AppModel& model, bool unreachable) : model_(model) {
  const Text note = unreachable ? "正在连接后台服务…"_t : "正在启动…"_t;
  const View content =
      column(kCentered,
             {dockIconView(model, kIconSide),
              label([&model] { return model.appName(); }, Font::semibold(22)).maxWidth(kTextWidth).above(6),
              row({spinner(), label(note, Font::regular(13), Theme::secondary)}).above(18),
              unreachable ? help() : View()});
  column(this, {spacer(), content, spacer()});
}

View SplashView::help() {
  const Text reason = [this] { return model_.session().unreachableReason(); };
  const auto reinstall = [this] {
    GuiLog::write(GuiLog::info, "打开重新下载安装的地址");
    model_.open(model_.tenant().reinstallURL());
  };
  const View buttons =
      row(10, {model_.tenant().reinstallURL().isEmpty() ? View() : splashButton("重新下载安装"_t, reinstall),
               supportButton(), splashButton("复制错误信息"_t, [this] { copyReport(); })});
  // Empty until `copied_` is set. The label below has a fixed height, so the centred column does
  // not shift when the text appears.
  const auto confirmation = [this] { return copied_ ? "已复制，可以粘贴给客服"_t.str() : QString(); };
  return column(kCentered,
                {label(reason, Font::regular(12), Theme::secondary).above(10).visible([=] {
                   return !reason.isEmpty();
                 }),
                 label("如果一直停在这里，请重新安装本软件"_t, Font::regular(12), Theme::faint).above(4),
                 buttons.above(16), label(confirmation, Font::regular(12), Theme::good).height(18).above(6)});
}

View SplashView::supportButton() {
  const QString& tenant = model_.environment().bundle.tenantId;
  // What was saved for this tenant goes before what came with the bundle. With neither there is no
  // button.
  auto place = SupportCache::load(tenant, model_.settings());
  if (!place) place = SupportCache::packaged(tenant, bundledSupport());
  if (!place) return {};
  // The window is looked up at the click, because the view has no parent yet while its constructor
  // runs. By then it must be inside a `MainWindow`.
  return splashButton("联系客服"_t,
                      [this, place] { enclosing<MainWindow>(this)->supportChat().openOffline(*place); });
}

void SplashView::copyReport() {
  // The confirmation hangs on the end of the chain, behind the copy, not on the click. Nothing
  // resets `copied_`, so it stays as long as the view.
  model_.request(this, model_.errorReport()).commit(copyToClipboard).then([this] { copied_ = true; });
}

}  // namespace fenwa::desktop
