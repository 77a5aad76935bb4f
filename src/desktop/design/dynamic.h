#pragma once

#include <type_traits>

#include "desktop/design/stack.h"

namespace fenwa::desktop {

// Holds one view at a time and takes no room while it holds none.
class Slot : public Box {
 public:
  Slot();

  // The view it held before is retired.
  void setContent(View content);

 private:
  QWidget* content_ = nullptr;
};

// Shows `build(key())`, built anew whenever the key becomes different. `build` itself is not watched: what it
// reads directly is a snapshot, what it passes on as a function stays live. It may return an empty View.
template <class Key, class Build>
View rebuild(Key key, Build build) {
  using T = std::decay_t<std::invoke_result_t<Key>>;
  auto* slot = new Slot;
  follow(slot, Value<T>(std::move(key)),
         [slot, build = std::move(build)](const T& value) { slot->setContent(build(value)); });
  return slot;
}

// Content that exists only while the condition holds, so its bindings may rely on the condition.
View when(Value<bool> condition, std::function<View()> then, std::function<View()> otherwise = {});

// One view for each element: `build(element)`, or `build(element, index)`.
template <class Range, class Build>
Views each(const Range& elements, Build build) {
  Views views;
  for (const auto& element : elements) {
    if constexpr (std::is_invocable_v<Build, decltype(element)>) {
      views.push_back(build(element));
    } else {
      views.push_back(build(element, static_cast<int>(views.size())));
    }
  }
  return views;
}

}  // namespace fenwa::desktop
