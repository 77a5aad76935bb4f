#pragma once

#include <QWidget>

#include "desktop/design/host.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// The application's window. It comes back where it was left, and closing only hides it. While it exists, the
// language, the appearance and the brand colour follow the model.
class MainWindow : public QWidget, public ViewHost {
  Q_OBJECT

 public:
  explicit MainWindow(AppModel& model);

  void back() override { model_.back(); }
  void openSupport() override { model_.openSupport(); }

  void bringForward();
  void saveFrame();

 signals:
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void followModel();

  AppModel& model_;
};

}  // namespace fenwa::desktop
