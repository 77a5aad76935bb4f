#pragma once

#include <QSystemTrayIcon>

#include "desktop/shell/status_menu.h"

namespace fenwa::desktop {

// The icon with the upload rate above the download rate beside it, in black at two pixels a point. Its width
// does not change with ordinary rates.
QImage iconWithRates(const QImage& icon, double down, double up);

// The application's item in the menu bar or the tray: the tenant's mark, dimmed while idle, with the rates
// beside it where there is room. It also keeps the application's icon in line with the logo.
class StatusItem : public QSystemTrayIcon {
 public:
  StatusItem(AppModel& model, Commands& commands);

 private:
  struct Look {
    qint64 logo = 0;
    bool connected = false;
    bool busy = false;
    double down = 0;
    double up = 0;

    bool operator==(const Look&) const = default;
  };

  void takeLogo(const QImage& logo);
  void draw(const Look& look);

  StatusMenu menu_;
  QImage mark_;
};

}  // namespace fenwa::desktop
