/*
 * Each change assigns a whole new list to the stack property, so bindings that read it are
 * evaluated again; entry ids go on counting up after navigation has emptied the stack.
 */
#include "desktop/model/navigation.h"

namespace fenwa::desktop {

std::optional<Navigation::Entry> Navigation::top() const {
  return stack().isEmpty() ? std::nullopt : std::optional(stack().last());
}

void Navigation::navigate(Page page) {
  page_ = page;
  stack_ = QList<Entry>();
}

void Navigation::push(SubPage page) { stack_ = QList(stack()) << Entry{++lastId_, std::move(page)}; }

void Navigation::replace(SubPage page) {
  back();
  push(std::move(page));
}

void Navigation::back() {
  if (!stack().isEmpty()) stack_ = stack().first(stack().size() - 1);
}

}  // namespace fenwa::desktop
