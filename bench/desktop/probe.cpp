// Preloaded into a Qt program, so that it is measured as it ships. It prints "painted" once the first frame
// is drawn. With FENWA_PROBE_HIDE set, it then hides the window and prints "hidden".

#include <cstdio>

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace {

using namespace std::chrono_literals;

void say(const char* word) {
  std::puts(word);
  std::fflush(stdout);
}

class Probe : public QObject {
 public:
  explicit Probe(QObject* application) : QObject(application) { application->installEventFilter(this); }

 private:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    parent()->removeEventFilter(this);
    QTimer::singleShot(0, [] { say("painted"); });
    if (qEnvironmentVariableIsSet("FENWA_PROBE_HIDE")) {
      QWidget* window = static_cast<QWidget*>(watched)->window();
      QTimer::singleShot(3s, window, [window] {
        window->hide();
        say("hidden");
      });
    }
    return false;
  }
};

void install() { new Probe(QCoreApplication::instance()); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
