#include "desktop/design/binding.h"

#include <cstdint>
#include <map>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace fenwa::desktop {
namespace {

class Observer;

// The observers waiting to run, by age.
std::map<uint64_t, Observer*>& pending() {
  static std::map<uint64_t, Observer*> observers;
  return observers;
}

class Observer : public QObject {
 public:
  Observer(QObject* owner, Action read, Action apply) : read_(std::move(read)), apply_(std::move(apply)) {
    static uint64_t born = 0;
    age_ = ++born;
    setParent(owner);
  }
  ~Observer() override { pending().erase(age_); }

  // Qt evaluates a binding as soon as one of its inputs changes. Only the evaluation started here reads
  // anything; one started by Qt merely joins the queue.
  void run() {
    reading_ = true;
    tracker_.setBinding([this] {
      if (reading_) {
        read_();
      } else {
        enqueue();
      }
      return false;
    });
    reading_ = false;
    apply_();
  }

  void end() {
    ended_ = true;
    pending().erase(age_);
  }

 private:
  void enqueue() {
    if (ended_) return;
    if (pending().empty()) QMetaObject::invokeMethod(qApp, flushBindings, Qt::QueuedConnection);
    pending().emplace(age_, this);
  }

  Action read_;
  Action apply_;
  uint64_t age_;
  bool reading_ = false;
  bool ended_ = false;
  QProperty<bool> tracker_;
};

void endObservers(QObject& object) {
  if (auto* observer = dynamic_cast<Observer*>(&object)) observer->end();
  for (QObject* child : object.children()) endObservers(*child);
}

}  // namespace

void observe(QObject* owner, Action read, Action apply) {
  (new Observer(owner, std::move(read), std::move(apply)))->run();
}

void flushBindings() {
  while (!pending().empty()) pending().extract(pending().begin()).mapped()->run();
}

void retire(QObject* object) {
  endObservers(*object);
  if (auto* widget = qobject_cast<QWidget*>(object)) widget->hide();
  object->deleteLater();
}

}  // namespace fenwa::desktop
