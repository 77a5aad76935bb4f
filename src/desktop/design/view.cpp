/*
 * Implements the modifiers that are chained onto a View. A View points to the widget that is laid
 * out and to the control inside it, which takes names, tooltips and focus. Padding, backgrounds,
 * overlays and alignment may wrap the widget in a Box and pass the control on, while sizes and
 * policies change the widget in place, so the order of a chain matters. Changing values are bound
 * through follow, and events are watched by an EventHook.
 */
#include "desktop/design/view.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>

#include "desktop/design/keyboard.h"
#include "desktop/design/stack_layout.h"

namespace fenwa::desktop {
namespace {

// Calls a function with the events of its parent; the function returns true to keep one from it.
class EventHook : public QObject {
 public:
  // The widget owns its hook as a child object, so the callers can drop the pointer and the
  // function lives as long as the widget.
  EventHook(QWidget* widget, std::function<bool(QEvent*)> hook) : QObject(widget), hook_(std::move(hook)) {
    widget->installEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* event) override { return hook_(event); }

 private:
  std::function<bool(QEvent*)> hook_;
};

// Qt passes the focus on when a control is disabled. This gives it back afterwards, unless the user has moved
// it.
class Enabler {
 public:
  explicit Enabler(QWidget* widget) : widget_(widget) {}

  void operator()(bool enabled) {
    // The focus is compared before and after the change. If disabling A passes it to B, enabling A
    // gives it back while B still has it, but not once the user has gone on to C. The window is
    // looked up anew because a widget may join one later.
    QWidget* const before = widget_->window()->focusWidget();
    widget_->setEnabled(enabled);
    if (!enabled) {
      passedTo_ = widget_->window()->focusWidget();
      lostBy_ = passedTo_ == before ? nullptr : before;
    } else if (lostBy_ && before == passedTo_) {
      lostBy_->setFocus();
    }
  }

 private:
  QWidget* widget_;
  // Either widget may be deleted while the control is disabled, and a QPointer then becomes null.
  QPointer<QWidget> lostBy_;
  QPointer<QWidget> passedTo_;
};

// A container that draws nothing and has no size of its own can take a modifier itself, which saves a widget.
Box* bareBox(QWidget* widget) {
  auto* box = dynamic_cast<Box*>(widget);
  // Margins added to a box with a surface or a size limit would lie inside them. Refusing such a
  // box puts padding outside: after background it surrounds the surface, before background it lies
  // within.
  const bool bare = box && box->layout() && !box->hasSurface() && box->minimumSize() == QSize(0, 0) &&
                    box->maximumSize() == QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  return bare ? box : nullptr;
}

Box* boxed(QWidget* widget) {
  if (Box* box = bareBox(widget)) return box;
  auto* box = new Box;
  (new LayerLayout)->host({widget}, box);
  // Otherwise the box would ask for a height that its content leaves to the layout.
  if (widget->sizePolicy().verticalPolicy() == QSizePolicy::Ignored) box->setSizePolicy(widget->sizePolicy());
  return box;
}

void setPolicy(QWidget* widget, Qt::Orientation axis, QSizePolicy::Policy value) {
  QSizePolicy policy = widget->sizePolicy();
  if (axis == Qt::Horizontal) {
    policy.setHorizontalPolicy(value);
  } else {
    policy.setVerticalPolicy(value);
  }
  widget->setSizePolicy(policy);
}

}  // namespace

View View::padding(int left, int top, int right, int bottom) const {
  if (!widget_) return {};
  Box* box = boxed(widget_);
  // Adds to what is there, so padding of 4 and then 6 on a bare box makes 10.
  box->layout()->setContentsMargins(box->layout()->contentsMargins() + QMargins(left, top, right, bottom));
  return {box, control_};
}

View View::background(Value<Surface> surface) const {
  Box* box = boxed(widget_);
  // A new box would stretch where the widget does not, and the surface would be drawn wider than
  // its content.
  if (box != widget_ && widget_->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed) View(box).hug();
  follow(box, std::move(surface), [box](const Surface& now) { box->setSurface(now); });
  return {box, control_};
}

View View::opacity(Value<double> opacity) const {
  auto* effect = new QGraphicsOpacityEffect(widget_);
  widget_->setGraphicsEffect(effect);
  follow(widget_, std::move(opacity), [effect](double now) {
    effect->setOpacity(now);
    // An active effect draws the widget into a picture first, which is wasted work at full
    // opacity.
    effect->setEnabled(now < 1);
  });
  return *this;
}

View View::overlay(View other, Qt::Alignment alignment) const {
  return {(new LayerLayout(alignment))->host({*this, other}).widget(), control_};
}

View View::width(int width) const {
  widget_->setFixedWidth(width);
  // The policy is set along with the size because background reads it to decide whether to hug.
  setPolicy(widget_, Qt::Horizontal, QSizePolicy::Fixed);
  return *this;
}

View View::height(int height) const {
  widget_->setFixedHeight(height);
  setPolicy(widget_, Qt::Vertical, QSizePolicy::Fixed);
  return *this;
}

View View::minWidth(int width) const {
  widget_->setMinimumWidth(width);
  return *this;
}

View View::minHeight(int height) const {
  widget_->setMinimumHeight(height);
  return *this;
}

View View::maxWidth(int width) const {
  widget_->setMaximumWidth(width);
  return *this;
}

View View::grow() const {
  setPolicy(widget_, Qt::Horizontal, QSizePolicy::Expanding);
  return *this;
}

View View::growDown() const {
  setPolicy(widget_, Qt::Vertical, QSizePolicy::Expanding);
  return *this;
}

View View::hug() const {
  setPolicy(widget_, Qt::Horizontal, QSizePolicy::Fixed);
  return *this;
}

View View::aligned(Qt::Alignment alignment) const {
  if (!(alignment & Qt::AlignVertical_Mask)) alignment |= Qt::AlignVCenter;
  // The wrapper grows, since there is nothing to align in without spare width.
  return View((new LayerLayout(alignment))->host({*this}).widget(), control_).grow();
}

View View::visible(Value<bool> visible) const {
  follow(widget_, std::move(visible), [widget = widget_](bool now) { setShown(widget, now); });
  return *this;
}

View View::enabled(Value<bool> enabled) const {
  follow(widget_, std::move(enabled), Enabler(widget_));
  return *this;
}

View View::named(const QString& name) const {
  control_->setObjectName(name);
  return *this;
}

View View::accessibleName(Text name) const {
  follow(control_, std::move(name),
         [control = control_](const QString& now) { control->setAccessibleName(now); });
  return *this;
}

View View::tooltip(Text text) const {
  follow(control_, std::move(text), [control = control_](const QString& now) {
    control->setToolTip(plainTooltip(now));
    // Assistive tools get the plain text, without the markup made for the tooltip.
    control->setAccessibleDescription(now);
  });
  return *this;
}

View View::contextMenu(std::function<Menu()> entries) const {
  new EventHook(widget_, [widget = widget_, entries = std::move(entries)](QEvent* event) {
    if (event->type() != QEvent::ContextMenu) return false;
    // The entries are made anew for each opening, so they fit the state at that moment.
    popUpMenu(widget, entries(), static_cast<QContextMenuEvent*>(event)->globalPos());
    event->accept();
    return true;
  });
  return *this;
}

View View::defaultButton() const {
  Keyboard::makeDefault(qobject_cast<QAbstractButton*>(control_));
  return *this;
}

View View::focused() const {
  new EventHook(control_, [control = control_, first = true](QEvent* event) mutable {
    // Only the first Show takes the focus. The type is tested first, so other events do not use up
    // the flag.
    if (event->type() == QEvent::Show && std::exchange(first, false)) {
      // Queued, so that it comes after the focus that a window or a dialog gives itself as it opens.
      QMetaObject::invokeMethod(control, [control] { control->setFocus(); }, Qt::QueuedConnection);
    }
    return false;
  });
  return *this;
}

View View::onHover(std::function<void(bool)> handler) const {
  new EventHook(widget_, [handler = std::move(handler)](QEvent* event) {
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
      handler(event->type() == QEvent::Enter);
    return false;
  });
  return *this;
}

void Box::setSurface(const Surface& surface) {
  surface_ = surface;
  update();
}

void Box::paintEvent(QPaintEvent*) {
  if (!surface_) return;
  QPainter painter(this);
  // A square fill without an outline may touch the edge of a card, so it has to spare the card's
  // corners.
  if (surface_->radius == 0 && surface_->stroke == Theme::clear) {
    fillWithinCard(painter, *this, rect(), surface_->fill);
  } else {
    surface_->paint(painter, rect());
  }
}

void setShown(QWidget* widget, bool shown) {
  if (!shown || widget->parentWidget()) {
    widget->setVisible(shown);
  } else {
    // Showing a widget without a parent would open it as a window. Clearing the mark of an
    // explicit hide instead lets it appear along with the parent it gets later.
    widget->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
  }
}

QString plainTooltip(const QString& text) {
  constexpr int kLongestLine = 60;
  if (text.isEmpty()) return {};
  // The paragraph makes Qt read the tooltip as rich text, hence the escaping. Up to 60 characters
  // stay unwrapped, and from 61 on lines may wrap. Passing both arguments in one call keeps a "%1"
  // in the text from being replaced.
  return QString("<p style='white-space:%1'>%2</p>")
      .arg(text.size() > kLongestLine ? "pre-wrap" : "pre", text.toHtmlEscaped());
}

}  // namespace fenwa::desktop
