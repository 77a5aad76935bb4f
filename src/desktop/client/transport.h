#pragma once

#include <chrono>

#include <QObject>
#include <QStringList>

#include "desktop/client/exchange.h"
#include "desktop/client/task.h"
#include "desktop/client/waits.h"

namespace fenwa::desktop {

// Carries requests to the core, any number at a time, on the event loop of the main thread.
class Transport {
 public:
  explicit Transport(QStringList socketPaths) : socketPaths_(std::move(socketPaths)) {}

  const QStringList& socketPaths() const { return socketPaths_; }

  // Fails with a CoreError once the core has been silent for `timeout`.
  Task<HttpAnswer> request(HttpRequest request, std::chrono::milliseconds timeout);

  // For when the event loop has ended. Blocks for `timeout` at most.
  HttpAnswer requestBlocking(const HttpRequest& request, std::chrono::milliseconds timeout) const;

  // Ends every pending request with Dropped. The core still receives them and carries them out.
  void dropAnswers() { waits_.dropAll(); }
  bool isIdle() const { return waits_.isEmpty(); }

 private:
  QStringList socketPaths_;
  QObject drivers_;
  Waits waits_;
};

}  // namespace fenwa::desktop
