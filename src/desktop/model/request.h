#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include <QPointer>
#include <QProperty>

#include "desktop/client/task.h"
#include "desktop/model/session.h"

namespace fenwa::desktop {

// What becomes of a call's outcome, whatever the type of its answer.
struct RequestPlan {
  Session* session = nullptr;
  QPointer<QObject> owner = {};
  QProperty<bool>* busy = nullptr;
  std::function<void()> commit = {};
  std::function<void()> then = {};
  std::function<void(const CoreError&)> onError = {};

  static Task<> carryOut(RequestPlan plan, Task<> call);
};

// A call made on behalf of a widget, which it may outlive: its effect on the model happens, its effect on a
// destroyed widget does not, and after a sign-out neither does.
//
//   model.request(this, model.core().transfer(cents))
//       .busy(working_)
//       .errorTo(error_)
//       .commit([&model] { model.loadAccount(); })
//       .then([this] { closeDialog(this); });
//
// Every clause is optional, and a handler may leave the answer out of its parameters. A lapsed sign-in leads
// to the sign-in view; any other failure becomes a toast unless a clause says otherwise.
template <class T>
class Request {
 public:
  Request(Session& session, QObject* owner, Task<T> call) : plan_{&session, owner}, call_(std::move(call)) {}
  Request(const Request&) = delete;
  ~Request() { RequestPlan::carryOut(std::move(plan_), keepAnswer(std::move(call_), answer_)); }

  // A property of the owner that is true until the call has ended.
  Request& busy(QProperty<bool>& flag) {
    plan_.busy = &flag;
    return *this;
  }

  // The effect of a success on the model. It also runs when the owner is gone, so it must not capture it.
  Request& commit(auto handler) {
    plan_.commit = withAnswer(std::move(handler));
    return *this;
  }

  // The effect of a success on the owner.
  Request& then(auto handler) {
    plan_.then = withAnswer(std::move(handler));
    return *this;
  }

  // Takes the place of the toast. Runs only while the owner lives.
  Request& onError(std::function<void(const CoreError&)> handler) {
    plan_.onError = std::move(handler);
    return *this;
  }

  // A property of the owner that is emptied now and takes the message of a failure.
  Request& errorTo(QProperty<QString>& message) {
    message = QString();
    return onError([&message](const CoreError& failure) { message = failure.message; });
  }

  Request& quiet() {
    return onError([](const CoreError&) {});
  }

 private:
  using Answer = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  static Task<> keepAnswer(Task<T> call, std::shared_ptr<Answer> answer) {
    if constexpr (std::is_void_v<T>) {
      co_await call;
    } else {
      *answer = co_await call;
    }
  }

  std::function<void()> withAnswer(auto handler) const {
    if constexpr (std::is_invocable_v<decltype(handler)>) {
      return handler;
    } else {
      return [handler = std::move(handler), answer = answer_] { handler(std::as_const(*answer)); };
    }
  }

  RequestPlan plan_;
  Task<T> call_;
  std::shared_ptr<Answer> answer_ = std::make_shared<Answer>();
};

}  // namespace fenwa::desktop
