/*
 * Assembles sample cards of controls into one scrollable page. The constructor puts the cards that
 * the private methods return into two columns under a header. Controls in different cards are
 * bound to the same few properties, so a change in one shows in the others. Many handlers are
 * empty, because the page is there to be shown and tabbed through.
 */
#include "gallery.h"

namespace fenwa::desktop {

// The two columns share the width equally and are stacked below 700.
Gallery::Gallery() {
  column(
      this,
      {PageScaffold(
          LookSubHeader("软件设置"_t,
                        {.subtitle = "Fenwa 1.0", .trailing = IconCircleButton("bell", "公告"_t, {}, true)}),
          WeightedColumns({.weights = {1, 1}, .spacing = 16, .stackBelow = 700},
                          {column(16, {buttons(), fields(), pictures()}), column(16, {rows(), dialog()})}))});
}

// The disabled button takes no focus, and its title holds an ampersand that must be shown as text.
// One tile is bound to on_ and one to off_, so both states can be seen.
View Gallery::buttons() {
  return shopCard(column(
      12,
      {FlowLayout(
           8, {button("保存"_t, PrimaryButtonStyle, {}), button("Q&A", PrimaryButtonStyle, {}).enabled(false),
               button("取消"_t, GhostButtonStyle, {}), button("编辑"_t, GhostButtonStyle.compact(), {}),
               button("续费套餐"_t, SoftButtonStyle, {}), button("clock", "延迟测试"_t, TextButtonStyle, {}),
               button("删除"_t, LinkButtonStyle.color(Theme::danger), {})}),
       button("登录"_t, LookAuthPrimary, {}),
       row({Segmented(modes_, mode_, 74), spacer(), Chip("已连接"_t, Theme::good), spinner(),
            statusDot(Theme::online)}),
       FlowLayout(
           8,
           {SelectTile(on_, 120, column(2, {label("月付"_t), label("¥12", Font::semibold(16))}), {}),
            SelectTile(off_, 120, column(2, {label("年付"_t), label("¥120", Font::semibold(16))}), {})})}));
}

View Gallery::fields() {
  return shopCard(column(
      12,
      {BoxField("搜索域名、IP、应用或节点"_t, text_), LookTextField("密码"_t, password_, {.secure = true}),
       LookSelect(modes_, mode_), textEditor("内容"_t, text_, 64),
       row({checkBox("记住密码"_t, on_), checkBox("自动连接"_t, off_)}), progressBar(0.4), UsageMeter(1.2)}));
}

// The picker offers the same choice as the segments and the select, through mode_.
View Gallery::rows() {
  return column(
      0, {SectionHeading("网络与代理"_t),
          card(dividedColumn(
              {LookRow("lock", "修改密码"_t, "定期更新密码，保护账户安全"_t, {}),
               LookSwitchRow("bolt", "自动连接"_t, "打开后连接上次使用的节点"_t, on_),
               LookSwitchRow("power", "开机启动"_t, "登录 Mac 后在菜单栏中启动并自动连接"_t, off_),
               LookPickerRow("globe", "语言"_t, modes_, mode_)})),
          EmptyCard("cloud", "节点同步失败"_t, "还没有节点，请更新节点。"_t, "重新同步"_t, [] {}).above(16)});
}

// The null image and the empty region show the views with no picture to draw. The 52 digits of the
// order number contain no space to wrap at.
View Gallery::pictures() {
  return shopCard(column(12, {row({LogoView(QImage(), "Fenwa", 40), FlagView("HK", 24, 18),
                                   FlagView("us", 24, 18), FlagView("", 24, 18)}),
                              KeyValueRow("订单号"_t, "2026122613401234567890123456789012345678901234567890"),
                              row({.spacing = 0, .align = Align::baseline},
                                  {label("已用 "_t), label("12.5", Font::semibold(22)), label(" GB")})}));
}

// The disclosure is bound to off_, so its content starts out hidden.
View Gallery::dialog() {
  return card(column(
      0, {DialogTitle("添加规则"_t).padding(24, 24, 24, 0),
          groupedForm(false, {formSection("出口代理"_t, {formRow("类型"_t, menuPicker(modes_, mode_)),
                                                         formField("地址"_t, "1.2.3.4", text_),
                                                         formContent(disclosure("已绑定其他规则"_t, off_,
                                                                                label("东京")))})}),
          ShopDialogButtons("保存"_t, false, {}).padding(24, 0, 24, 24)}));
}

}  // namespace fenwa::desktop
