#pragma once

#include <QPointer>
#include <QWidget>

#include "desktop/design/host.h"
#include "desktop/model/app_model.h"

class QScrollArea;

namespace fenwa::desktop {

// Presents one dialog over the dimmed window and keeps the pointer and the keyboard from what lies behind it.
// A dialog that cannot fit the window scrolls, so its buttons can always be reached.
class DialogSheet : public QWidget, public DialogHost {
 public:
  DialogSheet(AppModel& model, const Dialog& dialog);

  void closeDialog() override { model_.dialogs().close(id_); }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void place();
  void keepFocus();

  AppModel& model_;
  quint64 id_;
  int width_;
  bool locked_;
  QPointer<QWidget> focusBefore_;
  QScrollArea* frame_;
  QWidget* content_;
};

}  // namespace fenwa::desktop
