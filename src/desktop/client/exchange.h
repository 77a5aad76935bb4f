#pragma once

#include <chrono>
#include <optional>

#include <QByteArray>
#include <QStringList>

#include "base/unique_fd.h"
#include "desktop/client/http_answer.h"

namespace fenwa::desktop {

struct HttpRequest {
  QByteArray method;
  QByteArray target;  // The path and its query.
  QByteArray body = {};
};

// One request and its answer on a connection of their own. It never blocks: whoever drives it waits for the
// socket. Every failure is written to the desktop log and thrown as a CoreError.
class Exchange {
 public:
  // Connects to the first socket that accepts and is held by root or by this user. The sockets lie in folders
  // that others may write to, and requests carry passwords.
  Exchange(const QStringList& socketPaths, const HttpRequest& request);

  int socket() const { return socket_.Get(); }
  bool isSending() const { return !unsent_.isEmpty(); }

  // Sends or receives what the socket allows. Gives the answer once the core has closed the connection.
  std::optional<HttpAnswer> advance();

  [[noreturn]] void failForSilence(std::chrono::milliseconds waited) const;

 private:
  void send();
  [[noreturn]] void failToSend(int error) const;
  std::optional<HttpAnswer> receive();
  HttpAnswer finish() const;

  QString what_;
  QByteArray unsent_;
  QByteArray received_;
  UniqueFd socket_;
};

}  // namespace fenwa::desktop
