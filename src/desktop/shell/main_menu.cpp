/*
 * Builds the menu bar from shared commands and from further ones made here for editing, navigation
 * and windows. Each helper returns a list of actions in which a null stands for a separator, and
 * add() turns such a list into a menu whose title follows its text. All menus but the Edit menu
 * also give their actions to the window, so that their keys work without a visible menu bar.
 */
#include "desktop/shell/main_menu.h"

#include <QApplication>

#include "desktop/shell/sidebar.h"

namespace fenwa::desktop {
namespace {

constexpr QAction* kSeparator = nullptr;

QList<QAction*> editItems(Commands& commands) {
  // The action keeps the pointer and not a copy of the slot's name, so pass a string literal,
  // which lives as long as the program.
  const auto item = [&](Text title, QKeySequence::StandardKey key, const char* slot) {
    return commands.make(std::move(title), key, [slot] {
      // The slot is looked up by name on whatever has focus when the command runs. A widget
      // without such a slot is left unchanged.
      if (QWidget* focus = QApplication::focusWidget()) QMetaObject::invokeMethod(focus, slot);
    });
  };
  return {item("撤销"_t, QKeySequence::Undo, "undo"),   kSeparator,
          item("剪切"_t, QKeySequence::Cut, "cut"),     item("拷贝"_t, QKeySequence::Copy, "copy"),
          item("粘贴"_t, QKeySequence::Paste, "paste"), item("全选"_t, QKeySequence::SelectAll, "selectAll")};
}

QList<QAction*> goItems(Commands& commands) {
  QList<QAction*> items;
  for (const SidebarEntry& entry : sidebarEntries()) {
    // The key comes from the position: the list is empty for the first entry, which gets Ctrl+1,
    // and the fifth gets Ctrl+5. Qt shows Ctrl as Command on macOS.
    const QKeySequence key(QString("Ctrl+%1").arg(items.size() + 1));
    items << commands.make(entry.title, key, [&commands, page = entry.page] { commands.goTo(page); });
  }
  return items;
}

QList<QAction*> windowItems(Commands& commands) {
  const auto item = [&](Text title, const QKeySequence& key, void (*act)(QWidget&)) {
    return commands.make(std::move(title), key, [act] {
      if (QWidget* active = QApplication::activeWindow()) act(*active);
    });
  };
  const auto raiseAll = [] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->isVisible()) window->raise();
    }
  };
  return {item("关闭窗口"_t, Qt::CTRL | Qt::Key_W, [](QWidget& window) { window.close(); }),
          item("最小化"_t, Qt::CTRL | Qt::Key_M, [](QWidget& window) { window.showMinimized(); }),
          item("缩放"_t, {},
               [](QWidget& window) { window.setWindowState(window.windowState() ^ Qt::WindowMaximized); }),
          kSeparator, commands.make("前置全部窗口"_t, {}, raiseAll)};
}

}  // namespace

MainMenu::MainMenu(Commands& commands, QWidget& window) {
  // macOS moves these three into the application's menu, beside its own items for hiding.
  const QMenu* application = add({}, {commands.showAbout, commands.showSettings, commands.quit});
  add("编辑"_t, editItems(commands));
  const QMenu* connection =
      add("连接"_t, QList{commands.toggleConnect, commands.testLatency, kSeparator} + commands.modes);
  const QMenu* go = add("前往"_t, goItems(commands));
  const QMenu* windows = add("窗口"_t, windowItems(commands));

  // Text fields have the keys of the Edit menu already.
  for (const QMenu* menu : {application, connection, go, windows}) window.addActions(menu->actions());
}

QMenu* MainMenu::add(Text title, const QList<QAction*>& items) {
  QMenu* menu = addMenu(QString());
  follow(menu, std::move(title), [menu](const QString& now) { menu->setTitle(now); });
  for (QAction* item : items) {
    if (item) {
      menu->addAction(item);
    } else {
      menu->addSeparator();
    }
  }
  return menu;
}

}  // namespace fenwa::desktop
