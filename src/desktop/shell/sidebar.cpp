/*
 * Builds the column at the window's left from the tenant's header, one button per entry and a
 * footer with the connection's state. Colours, fonts and texts that can change are passed as
 * functions that read the model, so the views hold no copy of the state. The table of entries also
 * feeds the Go menu.
 */
#include "desktop/shell/sidebar.h"

#include <QTextBoundaryFinder>

#include "desktop/design/design.h"

namespace fenwa::desktop {
namespace {

constexpr int kWidth = 164;
constexpr double kLeastScale = 0.8;

// A longer name gets a smaller font.
Font nameFont(const QString& name) {
  // Counts characters as the reader sees them, so an emoji made of several code points is one.
  // Five of them give size 18, seven give 15, and an empty name gives 22.
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, name);
  int count = 0;
  while (characters.toNextBoundary() > 0) ++count;
  return Font::semibold(count <= 4 ? 22 : count <= 6 ? 18 : 15);
}

View header(AppModel& model) {
  const Text name = [&model] { return model.appName(); };
  return row(10, {LogoView([&model] { return model.logo(); }, name, 32),
                  label(name, [name] { return nameFont(name); }, Theme::text,
                        {.lines = 2, .minScale = kLeastScale})})
      .padding(10, 22, 0, 28);
}

View SidebarItem(AppModel& model, const SidebarEntry& entry) {
  // Copies the page out of the entry, because the entries are a temporary array that is gone once
  // Sidebar() returns, while the button goes on using this.
  const auto selected = [&model, page = entry.page] { return model.page() == page; };
  const auto ink = [selected] { return selected() ? Theme::link : Theme::secondary; };
  const auto font = [selected] { return selected() ? Font::semibold(14) : Font::medium(14); };
  constexpr Surface kLit{10, Theme::accentSoft};
  const View content = row(12, {symbol(entry.icon, Font::regular(15), ink).width(18),
                                label(entry.title, font, ink, {.minScale = kLeastScale})});
  Pressable* button = nullptr;
  const View item =
      pressable(
          content.padding(14, 0).height(44), [&model, page = entry.page] { model.navigate(page); },
          [=] { return selected() ? kLit : Surface{kLit.radius}; }, kLit)
          .storeIn(button);
  // button is null until storeIn fills it, so this has to come after the item is built.
  button->showChecked(selected);
  return item.named("page-" + entry.name).below(6);
}

View footer(AppModel& model) {
  return column(
             {row(6,
                  {statusDot([&model] { return model.connected() ? Theme::online : Theme::faint; }),
                   label(connectionText(model), Font::regular(12), Theme::secondary).named("sidebar-state")}),
              label([&model] { return model.appName() + " · " + model.tenant().version(); },
                    Font::regular(10), Theme::secondary)})
      .padding(6, 12, 0, 0);
}

}  // namespace

std::array<SidebarEntry, 5> sidebarEntries() {
  // The order sets the keys of the Go menu too: moving "store" from second place would take Ctrl+2
  // from it. The second field becomes part of the item's name, as in "page-store".
  return {{{Page::connect, "connect", "house", "连接"_t},
           {Page::store, "store", "storefront", "商店"_t},
           {Page::account, "account", "person", "我的账户"_t},
           {Page::activity, "activity", "waveform.path.ecg", "连接活动"_t},
           {Page::settings, "settings", "slider.horizontal.3", "软件设置"_t}}};
}

// The text keeps a reference to the model, which must outlive it.
Text connectionText(const AppModel& model) {
  return [&model] { return model.connected() ? "已连接"_t : "未连接"_t; };
}

View Sidebar(AppModel& model) {
  Views items{gap(34), header(model)};
  for (const SidebarEntry& entry : sidebarEntries()) {
    // Tied to the page and not to a position, so the divider stays above the activity item if
    // entries move.
    if (entry.page == Page::activity) items.push_back(ShopDivider(10, 16).padding(10, 0));
    items.push_back(SidebarItem(model, entry));
  }
  // The spacer takes up the free height and so holds the footer at the bottom.
  items.insert(items.end(), {spacer(), CardDivider(), footer(model)});
  return column(0, items)
      .padding(12, 0, 12, 14)
      .background(Surface{.fill = Theme::surface})
      .width(kWidth)
      .growDown();
}

}  // namespace fenwa::desktop
