#include "core/api/server.h"

#include <list>
#include <map>

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <fmt/format.h>

#include "base/tasks.h"
#include "base/text.h"

namespace fenwa::api {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using ErrorCode = boost::system::error_code;
using Local = asio::local::stream_protocol;
using Executor = asio::io_context::executor_type;
using Socket = Local::socket::rebind_executor<Executor>::other;
using Acceptor = Local::acceptor::rebind_executor<Executor>::other;
using Timer = asio::steady_timer::rebind_executor<Executor>::other;

constexpr size_t kMaxBody = 4 << 20;

// Lives for as long as an operation or a handler of its own is under way.
struct Connection {
  Connection(Socket socket, platform::Peer peer) : Stream(std::move(socket)), Peer(peer) {
    Parser.body_limit(kMaxBody);
  }

  Socket Stream;
  const platform::Peer Peer;
  Timer Patience{Stream.get_executor()};
  boost::beast::flat_buffer Input;
  http::request_parser<http::string_body> Parser;
  std::string Output;
};
using ConnectionPtr = std::shared_ptr<Connection>;

// What one user has the server hold.
struct Share {
  std::list<std::weak_ptr<Connection>> Waiting;  // oldest first
  size_t Running = 0;
};

Request takeRequest(Connection& connection) {
  auto& message = connection.Parser.get();
  const std::string_view target = message.target();
  const auto [path, query] = Cut(target, "?").value_or(std::pair(target, std::string_view()));
  return {.Peer = connection.Peer,
          .Method = std::string(message.method_string()),
          .Path = std::string(path),
          .Query = std::string(query),
          .Language = std::string(message[http::field::content_language]),
          .Body = std::move(message.body())};
}

std::string serialize(const Response& response) {
  const std::string_view reason = http::obsolete_reason(http::int_to_status(response.Status));
  return fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
      response.Status, reason, response.ContentType, response.Body.size(), response.Body);
}

// Ends whatever the connection is waiting for, and with that the connection.
void drop(const std::weak_ptr<Connection>& connection) {
  ErrorCode ignored;
  if (const auto live = connection.lock()) live->Stream.close(ignored);
}

// A client that is still sending would get a broken pipe in place of its answer if the socket closed now.
void discardInput(const ConnectionPtr& connection) {
  connection->Stream.async_read_some(connection->Input.prepare(16 << 10),
                                     [connection](ErrorCode error, size_t) {
                                       if (!error) discardInput(connection);
                                     });
}

}  // namespace

// All but the constructor, the destructor and the task in `respond` runs on the loop's thread.
class Server::Loop {
 public:
  Loop(const Listener& listener, Responder& responder, ServerOptions options)
      : responder_(responder), options_(options), acceptor_(io_.get_executor(), Local(), listener.Socket()) {
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }

  ~Loop() {
    requests_.Stop();
    asio::post(io_, [this] { io_.stop(); });  // behind the answers that those requests posted
    thread_.join();
    acceptor_.release();  // The socket is the listener's.
  }

 private:
  void accept() {
    acceptor_.async_accept([this](ErrorCode error, Socket socket) {
      if (error) {
        // Most likely out of descriptors: trying again at once would spin.
        pause_.expires_after(100ms);
        return pause_.async_wait([this](ErrorCode) { accept(); });
      }
      admit(std::move(socket));
      accept();
    });
  }

  void admit(Socket socket) {
    const auto peer = platform::PeerOf(socket.native_handle());
    if (options_.Owner && !(peer && (peer->Uid == *options_.Owner || peer->Uid == 0))) return;
    const auto connection =
        std::make_shared<Connection>(std::move(socket), peer.value_or(platform::Peer{.Uid = uid_t(-1)}));
    waitForClient(connection);
    if (!peer) return send(connection, ErrorResponse(403, "unknown peer"));
    http::async_read(connection->Stream, connection->Input, connection->Parser,
                     [this, connection](ErrorCode error, size_t) { received(connection, error); });
  }

  void waitForClient(const ConnectionPtr& connection) {
    auto& waiting = shares_[connection->Peer.Uid].Waiting;
    waiting.remove_if([](const auto& other) { return other.expired(); });
    waiting.push_back(connection);
    if (waiting.size() > options_.MaxWaiting) {
      drop(waiting.front());
      waiting.pop_front();
    }
    connection->Patience.expires_after(options_.ClientTimeout);
    connection->Patience.async_wait([weak = std::weak_ptr(connection)](ErrorCode error) {
      if (!error) drop(weak);
    });
  }

  void received(const ConnectionPtr& connection, ErrorCode error) {
    if (error == http::error::body_limit) return send(connection, ErrorResponse(413, "request too large"));
    if (error) return send(connection, ErrorResponse(400, "bad request"));
    Request request = takeRequest(*connection);
    if (const auto response = responder_.RespondAtOnce(request)) return send(connection, *response);
    respond(connection, std::move(request));
  }

  void respond(const ConnectionPtr& connection, Request request) {
    Share& share = shares_[connection->Peer.Uid];
    auto task = [this, &share, connection = connection,
                 request = std::move(request)](const Context& ctx) mutable {
      // The connection travels back with the answer, so that it also ends on the loop's thread.
      asio::post(io_, [this, &share, connection = std::move(connection),
                       response = responder_.Respond(ctx, request)] {
        --share.Running;
        waitForClient(connection);
        send(connection, response);
      });
    };
    if (share.Running >= options_.MaxRunning || !requests_.Go(std::move(task))) {
      return send(connection, ErrorResponse(503, "the core cannot take more requests now"));
    }
    ++share.Running;
    share.Waiting.remove_if([&](const auto& other) { return other.lock() == connection; });
    connection->Patience.cancel();
  }

  static void send(const ConnectionPtr& connection, const Response& response) {
    connection->Output = serialize(response);
    asio::async_write(connection->Stream, asio::buffer(connection->Output),
                      [connection](ErrorCode error, size_t) {
                        if (error || connection->Parser.is_done()) return;
                        connection->Stream.shutdown(Socket::shutdown_send, error);
                        discardInput(connection);
                      });
  }

  Responder& responder_;
  const ServerOptions options_;
  asio::io_context io_{1};
  Acceptor acceptor_;
  Timer pause_{io_.get_executor()};
  std::map<uid_t, Share> shares_;
  std::thread thread_;
  Tasks requests_;
};

Server::Server(const Listener& listener, Responder& responder, ServerOptions options)
    : loop_(std::make_unique<Loop>(listener, responder, options)) {}

Server::~Server() = default;

}  // namespace fenwa::api
