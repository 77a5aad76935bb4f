/*
 * Builds a QMenu from a list of items and opens it without waiting, so a chosen action runs later,
 * from the event loop.
 */
#include "desktop/design/menu.h"

#include <QMenu>

#include "desktop/design/font.h"

namespace fenwa::desktop {

QMenu* popUpMenu(QWidget* owner, const Menu& items, const QPoint& position, int minWidth) {
  auto* menu = new QMenu(owner);
  // The menu deletes itself on closing, so the returned pointer must not be kept beyond that.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setAttribute(Qt::WA_TranslucentBackground);
  menu->setWindowFlag(Qt::FramelessWindowHint);
  menu->setFont(Font().resolved());
  menu->setMinimumWidth(minWidth);
  QAction* checked = nullptr;
  for (const MenuItem& item : items) {
    if (!item.action) {
      menu->addSeparator();
      continue;
    }
    // A tab would start the column of shortcuts.
    QAction* action = menu->addAction(withoutMnemonics(item.title).replace(u'\t', u' '));
    action->setEnabled(item.enabled);
    action->setCheckable(item.checked);
    action->setChecked(item.checked);
    action->setProperty(kDestructiveProperty, item.destructive);
    // With the owner as context, the action cannot run once the owner is gone.
    QObject::connect(action, &QAction::triggered, owner, item.action);
    if (item.checked) checked = action;
  }
  menu->popup(position, checked);
  return menu;
}

// Qt draws a doubled ampersand as one: "A & B" is passed as "A && B".
QString withoutMnemonics(QString text) { return text.replace(u'&', "&&"); }

}  // namespace fenwa::desktop
