#include "desktop/design/style.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOption>
#include <QToolTip>

#include "desktop/design/keyboard.h"
#include "desktop/design/symbol.h"
#include "desktop/design/text_block.h"

// The macro works only outside every namespace.
static void loadPictures() { Q_INIT_RESOURCE(pictures); }

namespace fenwa::desktop {
namespace {

constexpr int kScrollBarWidth = 12;
constexpr int kMenuInset = 5;
constexpr int kMenuCheckWidth = 18;

// The few things that Qt's own widgets draw in this application.
class Style : public QProxyStyle {
 public:
  Style() : QProxyStyle("Fusion") {}

  using QProxyStyle::polish;
  void polish(QWidget* widget) override {
    QProxyStyle::polish(widget);
    if (qobject_cast<QScrollBar*>(widget)) {
      widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
      widget->setContextMenuPolicy(Qt::NoContextMenu);
    }
  }

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    switch (hint) {
      case SH_ScrollBar_Transient:
      case SH_Menu_Scrollable:
        return true;
      case SH_LineEdit_PasswordCharacter:
        return u'•';
      default:
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
  }

  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    switch (metric) {
      case PM_ScrollBarExtent:
      case PM_ScrollView_ScrollBarOverlap:
        return kScrollBarWidth;
      case PM_ScrollBarSliderMin:
        return 40;
      case PM_MenuHMargin:
      case PM_MenuVMargin:
        return kMenuInset;
      case PM_MenuPanelWidth:
        return 0;
      case PM_ToolTipLabelFrameWidth:
        return 5;
      default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || !item) return QProxyStyle::sizeFromContents(type, option, size, widget);
    if (item->menuItemType == QStyleOptionMenuItem::Separator) return {1, 9};
    return {std::max(size.width() + kMenuCheckWidth + 28, 120), kMenuItemHeight};
  }

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    switch (element) {
      case PE_PanelMenu: {
        const bool rounded = widget && widget->testAttribute(Qt::WA_TranslucentBackground);
        return Surface{rounded ? 10.0 : 0.0, Theme::surface, Theme::markBorder}.paint(*painter, option->rect);
      }
      case PE_PanelTipLabel:
        return Surface{0, Theme::surface, Theme::markBorder}.paint(*painter, option->rect);
      case PE_PanelLineEdit:
      case PE_FrameMenu:
      case PE_FrameFocusRect:
      case PE_PanelScrollAreaCorner:
        return;
      default:
        return QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_MenuEmptyArea) return;
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element == CE_MenuItem && item)
      return drawMenuItem(*item, *painter, qobject_cast<const QMenu*>(widget));
    QProxyStyle::drawControl(element, option, painter, widget);
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    if (control != CC_ScrollBar) return QProxyStyle::drawComplexControl(control, option, painter, widget);
    const bool lit = option->state & (State_MouseOver | State_Sunken);
    const QRect slider = subControlRect(control, option, SC_ScrollBarSlider, widget);
    const int across = lit ? 2 : 4;
    const QRect thumb = option->state & State_Horizontal ? slider.adjusted(8, across, -8, -3)
                                                         : slider.adjusted(across, 8, -3, -8);
    Surface{kCapsule, Theme::faint.faded(lit ? 0.75 : 0.42)}.paint(*painter, thumb);
  }

 private:
  static void drawMenuItem(const QStyleOptionMenuItem& item, QPainter& painter, const QMenu* menu) {
    QRect area = item.rect.adjusted(10, 0, -10, 0);
    if (item.menuItemType == QStyleOptionMenuItem::Separator) {
      return painter.fillRect(area.x(), area.center().y(), area.width(), 1, Theme::border.resolved());
    }
    const bool enabled = item.state & State_Enabled;
    const QAction* action = menu ? menu->actionAt(item.rect.center()) : nullptr;
    const bool destructive = action && action->property(kDestructiveProperty).toBool();
    const Color ink = !enabled ? Theme::faint : destructive ? Theme::danger : Theme::text;
    if (enabled && (item.state & State_Selected))
      Surface{6, Theme::border.faded(0.7)}.paint(painter, item.rect);
    if (item.checked)
      paintSymbol(painter, QRect(area.topLeft(), QSize(12, area.height())), "checkmark", Font::bold(11), ink);
    if (item.menuHasCheckableItems) area.setLeft(area.left() + kMenuCheckWidth);
    if (item.menuItemType == QStyleOptionMenuItem::SubMenu) {
      paintSymbol(painter, area.adjusted(area.width() - 10, 0, 0, 0), "chevron.right", Font::semibold(9),
                  ink);
    }
    paintLine(painter, area, item.text.section(u'\t', 0, 0).replace("&&", "&"), Font(), ink);
    paintLine(painter, area, item.text.section(u'\t', 1), Font(), Theme::faint, Qt::AlignRight);
  }
};

QPalette themePalette() {
  QPalette palette;
  palette.setResolveMask(0);
  const auto set = [&](std::initializer_list<QPalette::ColorRole> roles, const Color& color) {
    for (const QPalette::ColorRole role : roles) palette.setColor(role, color.resolved());
  };
  set({QPalette::Window}, Theme::bg);
  set({QPalette::Base, QPalette::Button, QPalette::ToolTipBase}, Theme::surface);
  set({QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText,
       QPalette::HighlightedText},
      Theme::text);
  set({QPalette::PlaceholderText}, Theme::faint);
  set({QPalette::Highlight}, Theme::selection);
  set({QPalette::Link}, Theme::link);
  palette.setColor(QPalette::Disabled, QPalette::Text, Theme::faint.resolved());
  return palette;
}

// This version of Qt does not tell the system's appearance, but a palette role that the theme leaves alone
// does.
class SystemAppearance : public QObject {
 public:
  explicit SystemAppearance(QObject* application) : QObject(application) {
    application->installEventFilter(this);
    read();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::ApplicationPaletteChange) read();
    return false;
  }

 private:
  static void read() {
    Theme::setSystemIsDark(QApplication::palette().color(QPalette::AlternateBase).lightnessF() < 0.5F);
  }
};

}  // namespace

void installDesign() {
  loadPictures();
  QApplication::setStyle(new Style);
  new Keyboard(qApp);
  new SystemAppearance(qApp);
  follow(qApp, Value<bool>(&Theme::isDark), [](bool) {
    QApplication::setPalette(themePalette());
    QToolTip::setPalette(themePalette());
  });
  follow(qApp, Value<QFont>([] { return Font().resolved(); }), [](const QFont& font) {
    QApplication::setFont(font);
    QToolTip::setFont(Font::regular(12).resolved());
  });
}

}  // namespace fenwa::desktop
