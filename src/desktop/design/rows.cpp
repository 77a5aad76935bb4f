#include "desktop/design/rows.h"

#include "desktop/design/button.h"
#include "desktop/design/label.h"
#include "desktop/design/pressable.h"
#include "desktop/design/stack.h"
#include "desktop/design/symbol.h"
#include "desktop/design/toggles.h"

namespace fenwa::desktop {
namespace {

constexpr Font kRowTitle = Font::semibold(14);
constexpr Font kRowSubtitle = Font::regular(12);

View rowFrame(View icon, View titles, View last, int verticalInset) {
  return {row(12, {icon, titles.grow(), last}).padding(16, verticalInset).widget(), last.widget()};
}

}  // namespace

View SectionHeading(Text text) {
  return label(std::move(text), Font::semibold(13), Theme::secondary).padding(2, 0, 0, 10);
}

View LookRowIcon(const QString& icon, Value<Color> color) {
  return symbol(icon, Font::medium(14), std::move(color))
      .centered()
      .background(Surface{10, Theme::accentSoft})
      .size(33, 33);
}

View LookRow(const QString& icon, Text title, Text sub, Action action, bool muted) {
  const View titles =
      column(2, {label(std::move(title), kRowTitle, muted ? Theme::secondary : Theme::text),
                 label(sub, kRowSubtitle, Theme::secondary).visible([sub] { return !sub.isEmpty(); })});
  return LookHoverButton(rowFrame(LookRowIcon(icon, muted ? Theme::secondary : Theme::link), titles,
                                  symbol("chevron.right", Font::medium(12), Theme::faint), 12),
                         std::move(action));
}

View LookSwitchRow(const QString& icon, Text title, Text sub, TwoWay<bool> on, Value<bool> enabled) {
  const View titles =
      column(2, {paragraph(title, kRowTitle), paragraph(std::move(sub), kRowSubtitle, Theme::secondary)});
  return rowFrame(LookRowIcon(icon), titles, toggleSwitch(title, std::move(on)).enabled(std::move(enabled)),
                  14);
}

View LookPickerRow(const QString& icon, Text title, Value<Options> options, TwoWay<QString> selection) {
  return rowFrame(LookRowIcon(icon), label(title, kRowTitle),
                  menuPicker(std::move(options), std::move(selection)).accessibleName(title), 12);
}

View KeyValueRow(Text key, Text value, Value<Color> color, bool bold, double size) {
  const View shown =
      label(std::move(value), bold ? Font::semibold(size) : Font::medium(size), std::move(color),
            {.elide = Qt::ElideMiddle, .align = Qt::AlignRight, .selectable = true});
  return {
      row({label(std::move(key), Font::regular(12), Theme::secondary), spacer(12), shown}).below(10).widget(),
      shown.widget()};
}

View EmptyCard(const QString& icon, Text title, Text text, Text action, Action onAction) {
  const TextOptions centered{.align = Qt::AlignHCenter};
  View act;
  if (onAction) {
    act = button(action, GhostButtonStyle, std::move(onAction))
              .named("emptyAction")
              .above(18)
              .visible([action] { return !action.isEmpty(); });
  }
  return card(
             column(
                 {.spacing = 0, .align = Align::center},
                 {symbol(icon, Font::regular(24), Theme::secondary).height(28),
                  paragraph(std::move(title), Font::semibold(16), Theme::text, centered).padding(0, 12, 0, 6),
                  paragraph(std::move(text), Font::regular(12), Theme::secondary, centered), act})
                 .padding(24, 36))
      .grow();
}

View LookEmpty(const QString& icon, Text title, Text text, Text action, Action onAction) {
  return EmptyCard(icon, std::move(title), std::move(text), std::move(action), std::move(onAction));
}

}  // namespace fenwa::desktop
