#pragma once

#include <functional>
#include <map>
#include <vector>

#include <QJsonObject>
#include <QLocalServer>
#include <QPointer>

#include "protocol/routes.h"

namespace fenwa::testing {

// The JSON object that a text spells, for comparing with a request's body.
QJsonObject JsonObject(const QByteArray& text);

// A core that answers what a test tells it to, on a real Unix socket and on the test's own thread. Until it
// is told otherwise it accepts every POST, has no cached copies, and answers any other GET with status 404.
class FakeCore {
 public:
  struct Call {
    QByteArray Head;
    QByteArray Query;
    QJsonObject Body;
  };

  // All that is written before the connection is closed.
  using Handler = std::function<QByteArray(const Call&)>;
  static QByteArray Ok(const QByteArray& body);
  static QByteArray Refusal(const QString& message, const QString& kind = {});

  explicit FakeCore(QString socketPath);

  const QString& SocketPath() const { return socketPath_; }
  void Listen();
  void StopListening() { server_.close(); }

  void On(const protocol::Route& route, Handler handler);
  void Answer(const protocol::Route& route, const QByteArray& body);
  // To the route with "?cached=1".
  void AnswerCached(const protocol::Route& route, const QByteArray& body);
  void Refuse(const protocol::Route& route, const QString& message, const QString& kind = {});

  // Answers are still worked out as the requests arrive, but are kept back. Cached copies never are.
  void Hold(const protocol::Route& route);
  // Sends what was kept back, ends the hold and settles.
  void Release(const protocol::Route& route);
  // Sends one of the answers kept back, 0 for the oldest, and settles.
  void ReleaseOne(const protocol::Route& route, size_t index = 0);

  // After settling, and without the requests for a cached copy.
  std::vector<Call> Calls(const protocol::Route& route);
  size_t Count(const protocol::Route& route) { return Calls(route).size(); }
  size_t CountCached(const protocol::Route& route);
  // The body of the latest call; throws when there was none.
  QJsonObject LastBody(const protocol::Route& route);
  void ForgetCalls() { calls_.clear(); }

 private:
  struct Reply {
    QPointer<QLocalSocket> socket;
    QByteArray bytes;

    void send() const;
  };

  void read(QLocalSocket* socket);
  void serve(QLocalSocket* socket, const QByteArray& head, const QByteArray& body);

  QString socketPath_;
  std::map<QByteArray, Handler> handlers_;
  std::map<QByteArray, std::vector<Call>> calls_;
  std::map<QByteArray, std::vector<Reply>> held_;
  QLocalServer server_;
};

}  // namespace fenwa::testing
