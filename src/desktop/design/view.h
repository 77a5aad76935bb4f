#pragma once

#include <optional>
#include <vector>

#include <QWidget>

#include "desktop/design/binding.h"
#include "desktop/design/menu.h"
#include "desktop/design/surface.h"

namespace fenwa::desktop {

// A widget on its way into a layout, which will own it. Modifiers apply from the inside out, in the order
// written: padding before a background lies inside it, and `visible` hides what was added before it.
// An empty View is left out of whatever it is put in.
class View {
 public:
  View() = default;
  View(QWidget* widget) : View(widget, widget) {}
  // `control` is the part of `widget` that names, tooltips and focus refer to.
  View(QWidget* widget, QWidget* control) : widget_(widget), control_(control) {}

  QWidget* widget() const { return widget_; }
  QWidget* control() const { return control_; }
  explicit operator bool() const { return widget_ != nullptr; }

  View padding(int all) const { return padding(all, all, all, all); }
  View padding(int horizontal, int vertical) const {
    return padding(horizontal, vertical, horizontal, vertical);
  }
  View padding(int left, int top, int right, int bottom) const;
  View above(int space) const { return padding(0, space, 0, 0); }
  View below(int space) const { return padding(0, 0, 0, space); }
  View before(int space) const { return padding(space, 0, 0, 0); }
  View after(int space) const { return padding(0, 0, space, 0); }

  View background(Value<Surface> surface) const;
  View opacity(Value<double> opacity) const;
  // Draws `other` over this view, at its natural size unless it grows.
  View overlay(View other, Qt::Alignment alignment = Qt::AlignCenter) const;

  View width(int width) const;
  View height(int height) const;
  View size(int width, int height) const { return this->width(width).height(height); }
  View minWidth(int width) const;
  View minHeight(int height) const;
  View maxWidth(int width) const;
  // Takes an equal share of the room that its row has left, and the whole width of a column.
  View grow() const;
  // Takes the height that its column has left.
  View growDown() const;
  // Keeps its natural width: neither stretched by a column nor squeezed by a row.
  View hug() const;
  // Takes the full width and sits at `alignment` in it.
  View aligned(Qt::Alignment alignment) const;
  View centered() const { return aligned(Qt::AlignCenter); }

  View visible(Value<bool> visible) const;
  View enabled(Value<bool> enabled) const;

  // The object name, by which tests find it.
  View named(const QString& name) const;
  View accessibleName(Text name) const;
  // Always plain text.
  View tooltip(Text text) const;
  // The entries are asked for each time the menu opens.
  View contextMenu(std::function<Menu()> entries) const;
  // Return presses this button from anywhere in its dialog, or in its window when it is in none.
  View defaultButton() const;
  // Takes the keyboard focus when it appears.
  View focused() const;
  View onHover(std::function<void(bool)> handler) const;

  template <class Widget>
  View storeIn(Widget*& pointer) const {
    pointer = dynamic_cast<Widget*>(control_);
    return *this;
  }

 private:
  QWidget* widget_ = nullptr;
  QWidget* control_ = nullptr;
};

using Views = std::vector<View>;

// A widget with a surface behind its content.
class Box : public QWidget {
 public:
  void setSurface(const Surface& surface);
  bool hasSurface() const { return surface_.has_value(); }
  Surface surface() const { return surface_.value_or(Surface{}); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<Surface> surface_;
};

// Shows or hides a widget without turning it into a window while it has no parent yet.
void setShown(QWidget* widget, bool shown);

// Markup that makes a tooltip show `text` as it is.
QString plainTooltip(const QString& text);

}  // namespace fenwa::desktop
