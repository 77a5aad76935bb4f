/*
 * Offers one choice among several options, as a row of segments or as a button with a menu. The
 * chosen value lives with the caller: the controls read it through `selection.get`, ask for
 * changes through `selection.set`, and show a new choice once the former returns it. Options are
 * matched by value, not by title, so titles can follow the language. Segmented() takes a fixed
 * list, while the menu buttons read theirs again at each click.
 */
#include "desktop/design/choices.h"

#include <algorithm>

#include <QPainter>

#include "desktop/design/label.h"
#include "desktop/design/pressable.h"
#include "desktop/design/stack.h"
#include "desktop/design/symbol.h"

namespace fenwa::desktop {
namespace {

class Segment : public Pressable {
 public:
  Segment(const Option& option, const TwoWay<QString>& selection)
      : Pressable([value = option.value, selection] {
          // A click on the segment already chosen asks for nothing.
          if (selection.get() != value) selection.set(value);
        }) {
    setObjectName("segment-" + option.value);
    follow(this, option.title, [this](const QString& now) { setTitle(title_ = now); });
    showChecked([value = option.value, selection] { return selection.get() == value; });
  }

  // Measured in semibold even while unchecked, so that the width stays put when the choice moves.
  QSize sizeHint() const override { return {textWidth(title_, Font::semibold(13)) + 28, 32}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    constexpr double kRadius = 7;
    QPainter painter(this);
    if (isChecked()) Surface{kRadius, Theme::surface}.paint(painter, rect());
    if (showsFocus(*this)) paintFocusRing(painter, rect(), kRadius);
    // Set after the surface and the focus ring are painted, so only the title fades.
    if (!isEnabled()) painter.setOpacity(Theme::disabledOpacity);
    paintLine(painter, rect().adjusted(2, 0, -2, 0), title_,
              isChecked() ? Font::semibold(13) : Font::medium(13),
              isChecked() ? Theme::link : Theme::secondary, Qt::AlignHCenter);
  }

 private:
  QString title_;
};

// A button that shows the chosen option and opens a menu of them all.
View menuButton(const Value<Options>& options, const TwoWay<QString>& selection, int inset,
                const Surface& normal, const Surface& lit) {
  const auto title = [options, selection]() -> QString {
    const Options all = options();
    const auto chosen = std::ranges::find(all, selection.get(), &Option::value);
    // A selection that matches no option gives an empty title. If two options share a value, the
    // first one names the button.
    return chosen == all.end() ? QString() : chosen->title.str();
  };
  const View content =
      row(4, {label(title), spacer(), symbol("chevron.up.chevron.down", Font::semibold(10), Theme::faint)});
  // Filled in by storeIn(). The click is connected afterwards, not passed as the action, because
  // the handler needs this pointer to place the menu.
  Pressable* button = nullptr;
  const View view = pressable(content.padding(inset, 0), {}, normal, lit).storeIn(button);
  QObject::connect(button, &QAbstractButton::clicked, button, [=] {
    Menu menu;
    for (const Option& option : options()) {
      menu.push_back({.title = option.title,
                      .action = [selection, value = option.value] { selection.set(value); },
                      .checked = option.value == selection.get()});
    }
    // Centres the height of one menu item on the button; the offset turns negative where the item
    // is the taller of the two.
    popUpMenu(button, menu, button->mapToGlobal(QPoint(0, (button->height() - kMenuItemHeight) / 2)),
              button->width());
  });
  return view;
}

}  // namespace

// With a `segmentWidth` of 0 the segments grow to share the width; otherwise the control hugs
// them.
View Segmented(const Options& options, TwoWay<QString> selection, int segmentWidth) {
  Views segments;
  for (const Option& option : options) {
    const View segment = View(new Segment(option, selection)).height(32);
    // A width asked for is the least one: a longer title, as in another language, widens its segment.
    segments.push_back(segmentWidth == 0 ? segment.minWidth(24).grow()
                                         : segment.minWidth(segmentWidth).hug());
  }
  const View control =
      row(0, segments).padding(3).background(Surface{Theme::controlRadius, Theme::bg, Theme::border});
  return segmentWidth == 0 ? control : control.hug();
}

View LookSelect(Value<Options> options, TwoWay<QString> selection) {
  return menuButton(options, selection, 12, kFieldSurface,
                    {Theme::controlRadius, Theme::surface, Theme::secondary.faded(0.5)})
      .height(Theme::fieldHeight);
}

View menuPicker(Value<Options> options, TwoWay<QString> selection) {
  // Filters out a pick of the current value, which menuButton() passes on as it is; under
  // LookSelect() such a pick does reach `set`.
  const auto change = [selection](const QString& value) {
    if (value != selection.get()) selection.set(value);
  };
  return menuButton(options, {selection.get, change}, 10, {7, Theme::surface, Theme::border},
                    {7, Theme::accentSoft, Theme::border})
      .height(30)
      .hug();
}

}  // namespace fenwa::desktop
