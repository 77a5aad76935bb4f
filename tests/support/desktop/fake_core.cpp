/*
 * Serves scripted HTTP replies over a local socket, one request per connection. A request is read
 * until its body is complete, recorded under a key of method and path, answered by the handler
 * stored under that key or by a default, and then sent at once, or kept back if the key is held.
 * Handlers, recorded calls and held replies share these keys, and the cached query gets a key of
 * its own. It all runs on the event loop, so the methods that release replies or report calls
 * settle first.
 */
#include "support/desktop/fake_core.h"

#include <stdexcept>

#include <QJsonDocument>
#include <QLocalSocket>

#include "support/desktop/events.h"

namespace fenwa::testing {
namespace {

const QByteArray kCachedQuery = "cached=1";

QByteArray nameOf(const protocol::Route& route) {
  return QByteArrayView(route.Method).toByteArray() + ' ' + QByteArrayView(route.Path).toByteArray();
}

// For a GET route with the path /a this is "GET /a?cached=1", the key that serve() builds when the
// query is exactly that.
QByteArray cachedNameOf(const protocol::Route& route) { return nameOf(route) + '?' + kCachedQuery; }

QByteArray unscripted(const QByteArray& name) {
  if (name.startsWith("POST")) return FakeCore::Ok("{}");
  return name.endsWith(kCachedQuery) ? FakeCore::Ok("null") : "HTTP/1.1 404 Not Found\r\n\r\n";
}

}  // namespace

QJsonObject JsonObject(const QByteArray& text) { return QJsonDocument::fromJson(text).object(); }

QByteArray FakeCore::Ok(const QByteArray& body) { return "HTTP/1.1 200 OK\r\n\r\n" + body; }

QByteArray FakeCore::Refusal(const QString& message, const QString& kind) {
  return "HTTP/1.1 422 Unprocessable Entity\r\n\r\n" +
         QJsonDocument(QJsonObject{{"error", message}, {"kind", kind}}).toJson();
}

FakeCore::FakeCore(QString socketPath) : socketPath_(std::move(socketPath)) {
  QObject::connect(&server_, &QLocalServer::newConnection, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::readyRead, [this, socket] { read(socket); });
      // Once a socket is deleted here, the QPointer of a reply still held for it turns null.
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
  Listen();
}

void FakeCore::Listen() {
  if (!server_.listen(socketPath_)) throw std::runtime_error(server_.errorString().toStdString());
}

void FakeCore::On(const protocol::Route& route, Handler handler) {
  handlers_[nameOf(route)] = std::move(handler);
}

void FakeCore::Answer(const protocol::Route& route, const QByteArray& body) {
  On(route, [body](const Call&) { return Ok(body); });
}

void FakeCore::AnswerCached(const protocol::Route& route, const QByteArray& body) {
  handlers_[cachedNameOf(route)] = [body](const Call&) { return Ok(body); };
}

void FakeCore::Refuse(const protocol::Route& route, const QString& message, const QString& kind) {
  On(route, [message, kind](const Call&) { return Refusal(message, kind); });
}

// Indexing creates an empty list if there is none, and serve() tests only for the key's presence.
// Holding twice keeps what is already queued.
void FakeCore::Hold(const protocol::Route& route) { held_[nameOf(route)]; }

void FakeCore::Release(const protocol::Route& route) {
  // Requests already on their way arrive first and join the queue, so they are released too.
  Settle();
  for (const Reply& reply : held_.at(nameOf(route))) reply.send();
  held_.erase(nameOf(route));
  Settle();
}

void FakeCore::ReleaseOne(const protocol::Route& route, size_t index) {
  Settle();
  auto& replies = held_.at(nameOf(route));
  replies.at(index).send();
  // The hold stays and later replies move down: with three kept back, sending 0 makes the former 1
  // the new 0.
  replies.erase(replies.begin() + static_cast<ptrdiff_t>(index));
  Settle();
}

std::vector<FakeCore::Call> FakeCore::Calls(const protocol::Route& route) {
  Settle();
  return calls_[nameOf(route)];
}

size_t FakeCore::CountCached(const protocol::Route& route) {
  Settle();
  return calls_[cachedNameOf(route)].size();
}

QJsonObject FakeCore::LastBody(const protocol::Route& route) {
  const auto calls = Calls(route);
  if (calls.empty()) throw std::runtime_error("no call of " + nameOf(route).toStdString());
  return calls.back().Body;
}

void FakeCore::Reply::send() const {
  if (!socket) return;
  socket->write(bytes);
  // Qt closes the connection only after the pending bytes are written.
  socket->disconnectFromServer();
}

void FakeCore::read(QLocalSocket* socket) {
  // Peeking leaves the bytes in the socket, so a request that arrives in pieces is parsed again
  // from its start at each readyRead.
  const QByteArray received = socket->peek(socket->bytesAvailable());
  const qsizetype headEnd = received.indexOf("\r\n\r\n");
  if (headEnd < 0) return;
  const QByteArray head = received.left(headEnd);
  const QByteArray body = received.mid(headEnd + 4);
  // The length is the client's last header.
  if (body.size() == head.split(' ').last().toLongLong()) serve(socket, head, body);
}

void FakeCore::serve(QLocalSocket* socket, const QByteArray& head, const QByteArray& body) {
  const QList<QByteArray> words = head.split(' ');
  const QList<QByteArray> target = words.value(1).split('?');
  const Call call{head, target.value(1), JsonObject(body)};
  // Any other query is left out of the key: "GET /a?x=1" is recorded under "GET /a".
  const QByteArray name =
      words.first() + ' ' + (call.Query == kCachedQuery ? words.value(1) : target.first());
  calls_[name].push_back(call);

  const auto handler = handlers_.find(name);
  // Runs a copy, so that a handler may call On() for its own route without destroying itself on
  // the way.
  const Reply reply{socket, handler == handlers_.end() ? unscripted(name) : Handler(handler->second)(call)};
  if (const auto held = held_.find(name); held != held_.end()) {
    held->second.push_back(reply);
  } else {
    reply.send();
  }
}

}  // namespace fenwa::testing
