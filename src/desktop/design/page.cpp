/*
 * Composes the frame of a page: headers made of a title, buttons and trailing views, and a
 * scaffold that sets a header above a scroll area. The header buttons hold no reference to a host;
 * a click looks for the ViewHost around the button and calls one of its functions.
 */
#include "desktop/design/page.h"

#include <QAbstractButton>
#include <QScrollBar>

#include "desktop/design/button.h"
#include "desktop/design/host.h"
#include "desktop/design/label.h"
#include "desktop/design/scroll.h"
#include "desktop/design/stack.h"

namespace fenwa::desktop {
namespace {

constexpr Font kTitle = Font::semibold(24);

View hostButton(const QString& icon, Text help, void (ViewHost::*operation)()) {
  QAbstractButton* button = nullptr;
  const View view = IconCircleButton(icon, std::move(help), {}).storeIn(button);
  // The host is looked up at the click because the button is not yet inside one while it is being
  // built. Without a host the click does nothing. The button is made with an empty action since
  // the handler needs its pointer, which storeIn supplies.
  QObject::connect(button, &QAbstractButton::clicked, button, [button, operation] {
    if (auto* host = enclosing<ViewHost>(button)) (host->*operation)();
  });
  return view;
}

View backButton() { return hostButton("chevron.left", "返回"_t, &ViewHost::back).named("back"); }

View subHeader(Text title, const HeaderOptions& options) {
  const Text subtitle = options.subtitle;
  const View titles = column(2, {label(std::move(title), kTitle).named("title"),
                                 label(subtitle, Font::regular(12), Theme::secondary).visible([subtitle] {
                                   return !subtitle.isEmpty();
                                 })});
  return row(0, {backButton(), gap(14), titles, spacer(12),
                 row({options.trailing, options.support ? ShopSupportButton() : View()})});
}

}  // namespace

View PageScaffold(View header, View content, int maxWidth) {
  const auto limited = [maxWidth](View view) {
    const View body = column(0, {view});
    // A maxWidth of 0 means no limit. Header and content both go through here, so their edges stay
    // aligned.
    return maxWidth > 0 ? column({.align = Align::center}, {body.maxWidth(maxWidth).grow()}) : body;
  };
  auto* area = new ScrollArea(limited(content).padding(24, 2, 24, 24));
  const View line = CardDivider().named("headerLine");
  // Hidden by hand at first, because valueChanged is not sent until the offset changes. The line
  // shows from an offset of 4, and being an overlay it moves nothing when it appears.
  line.widget()->hide();
  QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged, line.widget(),
                   [line = line.widget()](int offset) { line->setVisible(offset > 3); });
  return column(0, {limited(header).padding(24, 16, 24, 0).overlay(line, Qt::AlignBottom), area});
}

View LookPageHeader(Text title, const HeaderOptions& options) {
  return row({label(std::move(title), kTitle).named("title"), spacer(), options.trailing,
              options.support ? ShopSupportButton() : View()})
      .minHeight(38)
      .below(16);
}

View LookSubHeader(Text title, const HeaderOptions& options) {
  return subHeader(std::move(title), options).below(16);
}

View SubPageHeader(Text title, View trailing) {
  return row(12, {backButton(), label(std::move(title), kTitle).named("title"), spacer(), trailing})
      .below(16);
}

View ShopSubPage(Text title, Text subtitle, View trailing, View content) {
  // The support option keeps its default, so these pages have the support button.
  return PageScaffold(subHeader(std::move(title), {std::move(subtitle), trailing}).below(14), content);
}

View ShopSupportButton() {
  return hostButton("headphones", "联系客服"_t, &ViewHost::openSupport).named("support");
}

}  // namespace fenwa::desktop
