/*
 * Describes the two connection methods side by side and switches between them with one button.
 * Everything that depends on the method asks the model for `tunMode`, so the marks and the
 * button's caption follow the method in use.
 */
#include "desktop/pages/home/connection_mode_dialog.h"

#include "desktop/design/design.h"

namespace fenwa::desktop {
namespace {

View option(const QString& icon, Text title, Text description, Value<bool> current) {
  const View header =
      row({symbol(icon, Font::regular(14)).width(16), label(std::move(title), Font::semibold(14)), spacer(),
           label("当前使用"_t, Font::regular(12), Theme::secondary).visible(current)});
  return column(10, {header, paragraph(std::move(description), Font::regular(13), Theme::secondary,
                                       {.lineSpacing = 3})})
      .padding(16, 14)
      .background([current] {
        // The method in use gets the accent fill and border, in addition to the label in its
        // header.
        return current() ? Surface{10, Theme::accentSoft, Theme::link}
                         : Surface{10, Theme::surface, Theme::border};
      })
      .below(12);
}

}  // namespace

ConnectionModeDialog::ConnectionModeDialog(AppModel& model) {
  const auto tun = [&model] { return model.tunMode(); };
  // The target is the opposite of the method in use at the click, not of the one when the dialog
  // opened. The dialog is closed first, and success or failure of the switch is not shown in it.
  const auto switchMethod = [this, &model] {
    closeDialog(this);
    model.setTunMode(!model.tunMode());
  };
  // The first option takes the negation of `tun`, so exactly one of the two is marked. Switching
  // is disabled while the model is busy.
  column(
      this,
      {column(
           0,
           {DialogTitle("连接方式"_t).below(16),
            option(
                "link", "系统代理"_t,
                "通过 macOS 的代理设置连接，适合浏览器等支持系统代理的应用；终端、部分游戏和 App 不走系统代理。"_t,
                std::not_fn(tun)),
            option("shield", "TUN 模式"_t,
                   "通过虚拟网卡接管更多应用的流量，适合游戏或不使用系统代理的应用。"_t, tun),
            paragraph("两种方式都遵循“规则 / 全局”设置。"_t, Font::regular(12), Theme::secondary)
                .padding(0, 4, 0, 16),
            button([tun] { return tun() ? "切换到系统代理"_t : "切换到 TUN 模式"_t; },
                   PrimaryButtonStyle.full().height(42), switchMethod)
                .named("switchMethod")
                .enabled([&model] { return !model.busy(); })})
           .padding(24)});
}

}  // namespace fenwa::desktop
