#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <QObject>
#include <QProperty>

#include "desktop/i18n/text.h"

namespace fenwa::desktop {

using Action = std::function<void()>;

// What a view shows: a constant, a QProperty, or a function of QProperties that is read again when they
// change.
template <class T>
class Value {
 public:
  Value() : Value(T()) {}
  Value(const QProperty<T>& property) : read_([&property] { return property.value(); }) {}

  template <class Function>
    requires(!std::same_as<Function, Value> && std::is_invocable_r_v<T, const Function&>)
  Value(Function function) : read_(std::move(function)) {}

  // Converts at every read, so a translated text follows the language.
  template <class Constant>
    requires(!std::invocable<const Constant&> && std::convertible_to<const Constant&, T> &&
             std::copy_constructible<Constant>)
  Value(Constant constant) : read_([constant = std::move(constant)]() -> T { return constant; }) {}

  T operator()() const { return read_(); }

 private:
  std::function<T()> read_;
};

// What a control edits. The control shows `get` and asks for changes through `set`; it never changes by
// itself.
template <class T>
struct TwoWay {
  TwoWay(QProperty<T>& property) : get(property), set([&property](const T& value) { property = value; }) {}
  TwoWay(Value<T> get, std::function<void(const T&)> set) : get(std::move(get)), set(std::move(set)) {}

  Value<T> get;
  std::function<void(const T&)> set;
};

// Calls `read` and then `apply`, at once and again after a QProperty that `read` used has changed, for as
// long as `owner` lives. Later calls wait for the next turn of the event loop and run oldest first. So they
// see a settled model, run once however many properties changed, and never run for content that an enclosing
// view has just dropped.
void observe(QObject* owner, Action read, Action apply);

// The standard containers declare == whatever they hold, so the question is put to their elements.
template <class T>
constexpr bool comparable() {
  if constexpr (requires { typename T::value_type; }) {
    return std::equality_comparable<T> && comparable<typename T::value_type>();
  } else if constexpr (requires { typename T::second_type; }) {
    return comparable<typename T::first_type>() && comparable<typename T::second_type>();
  } else {
    return std::equality_comparable<T>;
  }
}

// Hands `apply` the value now and whenever it becomes different (values without == count as always
// different).
template <class T, class Apply>
void follow(QObject* owner, Value<T> value, Apply apply) {
  struct State {
    std::optional<T> applied;
    std::optional<T> fresh;
  };
  auto state = std::make_shared<State>();
  observe(
      owner, [state, value = std::move(value)] { state->fresh.emplace(value()); },
      [state, apply = std::move(apply)]() mutable {
        if constexpr (comparable<T>()) {
          if (state->applied == state->fresh) return;
        }
        state->applied.emplace(std::move(*state->fresh));
        apply(*state->applied);
      });
}

template <class Apply>
void follow(QObject* owner, Text text, Apply apply) {
  follow(owner, Value<QString>(std::move(text)), std::move(apply));
}

// Runs the pending updates now instead of on the next turn of the event loop.
void flushBindings();

// Ends the bindings of `object` and of everything in it, hides it, and deletes it once control is back in the
// event loop. This is how a page or a dialog is taken down: it is safe inside its own click handler.
void retire(QObject* object);

}  // namespace fenwa::desktop
