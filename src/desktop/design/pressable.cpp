/*
 * Turns any content into a button. Pressable leaves clicking to QAbstractButton and paints one of
 * two surfaces, with a focus ring when focus is to be shown; ContentButton adds a title gathered
 * from its labels. The functions at the end put content on such a button and keep its surfaces,
 * and for a tile its checked state, in step with bindings.
 */
#include "desktop/design/pressable.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include "desktop/design/stack_layout.h"

namespace fenwa::desktop {
namespace {

// Its title is never painted, as the labels draw themselves; it gives assistive technology a name
// for the button. Labels reading "Tea" and "12" make "Tea, 12".
class ContentButton : public Pressable {
 public:
  using Pressable::Pressable;

 protected:
  // The labels come and go with their bindings, and each change of theirs asks for a layout.
  bool event(QEvent* event) override {
    // Polish comes before the first showing and so sets the first title; layout requests keep it
    // current.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Polish) {
      QStringList texts;
      for (const auto* label : findChildren<QLabel*>()) {
        // Visibility is asked relative to the button, so the labels still count while the button
        // itself is hidden.
        if (label->isVisibleTo(this) && !label->text().isEmpty()) texts += label->text();
      }
      setTitle(texts.join(", "));
    }
    return Pressable::event(event);
  }
};

}  // namespace

Pressable::Pressable(Action action) {
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Has Qt repaint the button when the pointer enters or leaves, since the surface is chosen at
  // each paint.
  setAttribute(Qt::WA_Hover);
  if (action) connect(this, &QAbstractButton::clicked, this, std::move(action));
}

void Pressable::setSurfaces(const Surface& normal, const Surface& lit) {
  normal_ = normal;
  lit_ = lit;
  update();
}

void Pressable::setTitle(const QString& title) { setText(withoutMnemonics(title)); }

void Pressable::showChecked(Value<bool> checked) {
  // This has to come first: setChecked does nothing on a button that is not checkable.
  setCheckable(true);
  follow(this, std::move(checked), [this](bool now) { setChecked(now); });
}

void Pressable::paintSurface(QPainter& painter) const {
  const Surface& surface = isLit() ? lit_ : normal_;
  if (surface.radius > 0) {
    surface.paint(painter, rect());
  } else if (surface.fill != Theme::clear) {
    // Square fills go through the card, and a clear one paints nothing.
    fillWithinCard(painter, *this, rect(), surface.fill);
  }
  if (!showsFocus(*this)) return;
  // A square button is a row of a card, whose corners a square ring would stick out of.
  const bool isRow = surface.radius == 0 && height() >= Theme::fieldHeight;
  // A row gets a ring 3 inside its edge with radius 13. Others get one on the edge with the
  // surface's radius, but at least 4.
  paintFocusRing(painter, isRow ? rect().adjusted(3, 3, -3, -3) : rect(),
                 isRow ? 13 : std::max(surface.radius, 4.0));
}

void Pressable::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintSurface(painter);
}

void Pressable::keyPressEvent(QKeyEvent* event) {
  // A control can get the focus without the user's knowing, when the one that had it goes away.
  const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // A checkable button, or one whose focus is not shown, leaves Return to the base class.
  if (isReturn && !isCheckable() && showsFocus(*this)) return click();
  QAbstractButton::keyPressEvent(event);
}

View pressable(View content, Action action, Value<Surface> normal, Value<Surface> lit) {
  auto* button = new ContentButton(std::move(action));
  (new LayerLayout)->host({content}, button);
  using Surfaces = std::pair<Surface, Surface>;
  // A lit surface equal to a default Surface counts as not given, and the normal one is used for
  // both states.
  follow(button,
         Value<Surfaces>([normal, lit] { return Surfaces(normal(), lit() == Surface{} ? normal() : lit()); }),
         [button](const Surfaces& now) { button->setSurfaces(now.first, now.second); });
  return button;
}

View LookHoverButton(View content, Action action) {
  return pressable(content, std::move(action), Surface{}, Surface{.fill = Theme::accentSoft}).grow();
}

View SelectTile(Value<bool> selected, int minWidth, View content, Action action) {
  // The function copies the binding, so it must be made before `selected` is moved into
  // showChecked.
  const auto surface = [selected] {
    return selected() ? Surface{10, Theme::accentSoft, Theme::accent, 2}
                      : Surface{10, Theme::surface, Theme::border};
  };
  Pressable* tile = nullptr;
  const View view = pressable(content.padding(12, 10), std::move(action), surface).storeIn(tile);
  tile->showChecked(std::move(selected));
  return view.minWidth(minWidth);
}

}  // namespace fenwa::desktop
