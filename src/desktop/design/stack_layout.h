#pragma once

#include "desktop/design/item_layout.h"
#include "desktop/design/stack.h"

namespace fenwa::desktop {

// Empty room along a stack: at least `length`, and when flexible whatever no other item wants.
class Space : public QWidget {
 public:
  Space(int length, bool flexible) : length_(length), flexible_(flexible) {}

  void orient(Qt::Orientation orientation);

 private:
  int length_;
  bool flexible_;
};

// Lays items out along one axis. Unlike QBoxLayout it never stretches an item that did not ask for it, and it
// keeps heights right for wrapped text at any depth.
class StackLayout : public ItemLayout {
 public:
  StackLayout(Qt::Orientation orientation, const StackOptions& options);

  void addItem(QLayoutItem* item) override;

 protected:
  std::vector<QRect> arrange(const Items& items, int width, std::optional<int> height) const override;
  int naturalWidth(const Items& items) const override;
  int leastWidth(const Items& items) const override;

 private:
  std::vector<QRect> arrangeRow(const Items& items, int width, std::optional<int> height) const;
  std::vector<QRect> arrangeColumn(const Items& items, int width, std::optional<int> height) const;
  int gaps(const Items& items) const;

  Qt::Orientation orientation_;
  StackOptions options_;
};

// Lays its first item over the whole area and each further one on top at `alignment`; or, for a single item
// with an alignment, places that one so.
class LayerLayout : public ItemLayout {
 public:
  explicit LayerLayout(Qt::Alignment alignment = {}) : alignment_(alignment) {}

 protected:
  std::vector<QRect> arrange(const Items& items, int width, std::optional<int> height) const override;
  int naturalWidth(const Items& items) const override;

 private:
  Qt::Alignment alignment_;
};

}  // namespace fenwa::desktop
