#pragma once

#include "desktop/model/app_model.h"

// The one place that knows which widget shows what. Each call makes a new widget.
namespace fenwa::desktop {

QWidget* makeAuthView(AppModel& model);
QWidget* makePage(AppModel& model, Page page);
QWidget* makeSubPage(AppModel& model, const SubPage& page);
QWidget* makeDialog(AppModel& model, const DialogContent& content);

}  // namespace fenwa::desktop
