#pragma once

#include "desktop/model/app_model.h"

namespace fenwa::desktop {

// The entry of the page stack that a sub-page was made for. It may be kept after the page has gone, and moves
// the user only while that entry is on top, so a late answer never removes an unrelated page.
class StackPlace {
 public:
  explicit StackPlace(AppModel& model) : model_(&model), id_(topId()) {}

  AppModel& model() const { return *model_; }
  bool isOnTop() const { return topId() == id_; }

  void replace(SubPage page) const {
    if (isOnTop()) model_->replace(std::move(page));
  }
  void leave() const {
    if (isOnTop()) model_->back();
  }

  // True only the first time it is asked about `what`, however often the page is covered and made anew.
  bool claim(const QString& what) const {
    const MemoKey<bool> key{what + '-' + QString::number(id_)};
    if (model_->memo().get(key)) return false;
    model_->memo().remember(key, true);
    return true;
  }

 private:
  quint64 topId() const { return model_->navigation().top() ? model_->navigation().top()->id : 0; }

  AppModel* model_;
  quint64 id_;
};

}  // namespace fenwa::desktop
