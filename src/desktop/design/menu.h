#pragma once

#include <vector>

#include <QPoint>
#include <QString>

#include "desktop/design/binding.h"

class QMenu;
class QWidget;

namespace fenwa::desktop {

struct MenuItem {
  QString title = {};
  Action action = {};  // None makes the item a separator.
  bool enabled = true;
  bool checked = false;
  bool destructive = false;
};

using Menu = std::vector<MenuItem>;

inline constexpr int kMenuItemHeight = 28;
// Set on the QAction of a destructive item, for the style to draw it in the danger colour.
inline constexpr char kDestructiveProperty[] = "destructive";

inline MenuItem menuSeparator() { return {}; }

// Opens the menu at a point of the screen, with the last checked item under it, and returns at once. The menu
// goes away with `owner`. Titles are shown as they are.
QMenu* popUpMenu(QWidget* owner, const Menu& items, const QPoint& position, int minWidth = 0);

// Keeps a button or a menu item from taking an ampersand in `text` for a mnemonic.
QString withoutMnemonics(QString text);

}  // namespace fenwa::desktop
