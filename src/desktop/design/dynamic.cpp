/*
 * Swaps the single child of a Slot, and builds when() on rebuild() with the condition as its key.
 */
#include "desktop/design/dynamic.h"

#include "desktop/design/stack_layout.h"

namespace fenwa::desktop {

Slot::Slot() {
  setLayout(new LayerLayout);
  hide();
}

void Slot::setContent(View content) {
  if (content_) {
    layout()->removeWidget(content_);
    retire(content_);
  }
  content_ = content.widget();
  if (content_) {
    // A view that was explicitly hidden before it got here stays hidden; any other is shown at
    // once.
    const bool hidden = content_->isHidden() && content_->testAttribute(Qt::WA_WState_ExplicitShowHide);
    layout()->addWidget(content_);
    if (!hidden) content_->show();
  }
  // An empty View leaves no content, and the slot then hides itself.
  setShown(this, content_ != nullptr);
}

View when(Value<bool> condition, std::function<View()> then, std::function<View()> otherwise) {
  return rebuild(std::move(condition),
                 [then = std::move(then), otherwise = std::move(otherwise)](bool holds) {
                   if (holds) return then();
                   return otherwise ? otherwise() : View();
                 });
}

}  // namespace fenwa::desktop
