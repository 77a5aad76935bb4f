#pragma once

#include <optional>
#include <vector>

#include <QLayout>

#include "desktop/design/view.h"

namespace fenwa::desktop {

// The bookkeeping that every QLayout needs, so that a layout only has to say where its items go. The height
// of each of them depends on its width.
class ItemLayout : public QLayout {
 public:
  ItemLayout();
  ~ItemLayout() override;

  // Puts this layout, with the views in it, on `widget` or on a new Box.
  View host(const Views& views, QWidget* widget = nullptr);

  void addItem(QLayoutItem* item) override { items_.push_back(item); }
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  void invalidate() override;

  Qt::Orientations expandingDirections() const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  int minimumHeightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;

 protected:
  using Items = std::vector<QLayoutItem*>;

  // The frames of the visible items, relative to the content area. `height` is absent when it is being asked
  // for.
  virtual std::vector<QRect> arrange(const Items& items, int width, std::optional<int> height) const = 0;
  virtual int naturalWidth(const Items& items) const = 0;
  virtual int leastWidth(const Items& items) const;

  Items visibleItems() const;
  static int heightOf(const QLayoutItem* item, int width);
  // Less than heightOf only for an item with something in it that scrolls.
  static int leastHeightOf(const QLayoutItem* item, int width);

 private:
  struct Measures {
    QSize natural;
    QSize least;
    Qt::Orientations expanding;
  };

  const Measures& measures() const;
  int extent(int width, std::optional<int> height) const;

  Items items_;
  mutable std::optional<Measures> measures_;
  mutable std::vector<QSize> heights_;
  mutable std::vector<QSize> leastHeights_;
};

}  // namespace fenwa::desktop
