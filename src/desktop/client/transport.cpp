/*
 * Runs an Exchange to its end in two ways. request() hands it to a Driver, which advances it from
 * the event loop, and suspends the coroutine until the Driver reports; requestBlocking() polls in
 * the calling thread. The timeouts differ: the Driver limits each stretch of silence, the blocking
 * form the whole exchange.
 */
#include "desktop/client/transport.h"

#include <poll.h>

#include <exception>
#include <memory>

#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QTimer>

namespace fenwa::desktop {
namespace {

using std::chrono::milliseconds;

struct Outcome {
  HttpAnswer answer;
  std::exception_ptr failure;
};

// Advances an exchange whenever its socket is ready, reports how it ended and deletes itself.
class Driver : public QObject {
 public:
  Driver(QObject* parent, Exchange exchange, milliseconds timeout, std::function<void(Outcome)> report)
      : QObject(parent),
        exchange_(std::move(exchange)),
        writable_(exchange_.socket(), QSocketNotifier::Write),
        readable_(exchange_.socket(), QSocketNotifier::Read),
        report_(std::move(report)) {
    connect(&writable_, &QSocketNotifier::activated, this, [this] { step(false); });
    connect(&readable_, &QSocketNotifier::activated, this, [this] { step(false); });
    connect(&silence_, &QTimer::timeout, this, [this] { step(true); });
    silence_.start(timeout);
  }

 private:
  void step(bool timedOut) {
    Outcome outcome;
    try {
      // This throws, so a timeout goes straight to the handler below and never reaches advance().
      if (timedOut) exchange_.failForSilence(silence_.intervalAsDuration());
      auto answer = exchange_.advance();
      if (!answer) {
        // A socket with nothing left to send stays writable and would fire this notifier without
        // end.
        writable_.setEnabled(exchange_.isSending());
        // Restarts the full interval, so a slow answer may take longer than the timeout as long as
        // data keeps coming.
        silence_.start();
        return;
      }
      outcome.answer = std::move(*answer);
    } catch (const CoreError&) {
      outcome.failure = std::current_exception();
    }
    writable_.setEnabled(false);
    readable_.setEnabled(false);
    silence_.stop();
    // Deferred because this runs inside a signal from one of the object's own members.
    deleteLater();
    report_(std::move(outcome));
  }

  // Declared before the notifiers, which need its socket when they are built and are destroyed
  // before it closes.
  Exchange exchange_;
  QSocketNotifier writable_;
  QSocketNotifier readable_;
  QTimer silence_;
  std::function<void(Outcome)> report_;
};

}  // namespace

Task<HttpAnswer> Transport::request(HttpRequest request, milliseconds timeout) {
  // Shared with the Driver's callback, so the report has a place to go even if this coroutine's
  // frame is gone.
  const auto outcome = std::make_shared<Outcome>();
  Exchange exchange(socketPaths_, request);
  auto ended = waits_.until([&](Waits::Wake wake) {
    new Driver(&drivers_, std::move(exchange), timeout, [outcome, wake](Outcome reported) {
      *outcome = std::move(reported);
      wake();
    });
  });
  co_await ended;
  if (outcome->failure) std::rethrow_exception(outcome->failure);
  co_return std::move(outcome->answer);
}

HttpAnswer Transport::requestBlocking(const HttpRequest& request, milliseconds timeout) const {
  Exchange exchange(socketPaths_, request);
  for (const QDeadlineTimer deadline(timeout); !deadline.hasExpired();) {
    pollfd watched{exchange.socket(), static_cast<short>(exchange.isSending() ? POLLOUT : POLLIN), 0};
    // The result can be ignored: after a timeout or an interruption advance() finds nothing to do,
    // and the loop checks the deadline again.
    poll(&watched, 1, static_cast<int>(deadline.remainingTime()));
    if (auto answer = exchange.advance()) return std::move(*answer);
  }
  exchange.failForSilence(timeout);
}

}  // namespace fenwa::desktop
