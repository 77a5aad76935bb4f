#pragma once

#include <QVariantAnimation>

#include "desktop/design/pressable.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// Connects and disconnects. It refuses clicks while a command runs, and while there is no node to connect to.
class PowerButton : public Pressable {
 public:
  // The room around the disc, for its shadow, its growth under the pointer and the focus ring.
  static constexpr int kHalo = 12;

  explicit PowerButton(AppModel& model);

 protected:
  bool event(QEvent* event) override;
  bool hitButton(const QPoint& point) const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF disc() const { return QRectF(rect()).adjusted(kHalo, kHalo, -kHalo, -kHalo); }
  void setHovered(bool hovered);

  bool connected_ = false;
  bool hovered_ = false;
  double hover_ = 0;  // Eases between 0 and 1.
  QVariantAnimation easing_;
};

}  // namespace fenwa::desktop
