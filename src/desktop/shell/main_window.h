#pragma once

#include <QWidget>

#include "desktop/design/host.h"
#include "desktop/model/app_model.h"

namespace fenwa::desktop {

class SupportChat;

// The application's window. It comes back where it was left, and closing only hides it. While it exists, the
// language, the appearance and the brand colour follow the model.
class MainWindow : public QWidget, public ViewHost {
  Q_OBJECT

 public:
  explicit MainWindow(AppModel& model);
  ~MainWindow() override;

  void back() override { model_.back(); }
  void openSupport() override { model_.openSupport(); }

  void bringForward();
  void saveFrame();

  SupportChat& supportChat() { return *supportChat_; }

 signals:
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void followModel();

  AppModel& model_;
  std::unique_ptr<SupportChat> supportChat_;
};

}  // namespace fenwa::desktop
