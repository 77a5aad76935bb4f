#include "proxy/inbound/http_server.h"

#include "base/text.h"
#include "proxy/async/race.h"
#include "proxy/engine/dispatcher.h"
#include "proxy/engine/runtime.h"
#include "proxy/inbound/http_exchange.h"
#include "proxy/transport/pipe.h"

namespace fenwa::proxy {
namespace {

constexpr Duration kKeepAlive = 2min;

constexpr std::string_view kBadRequest =
    "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr std::string_view kForbidden =
    "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr Replies kTunnelReplies = {"HTTP/1.1 200 Connection established\r\n\r\n", kForbidden, kBadGateway};
// These arrive where the origin server's response would, and are passed on like one.
constexpr Replies kPlainReplies = {{}, kForbidden, kBadGateway};

std::optional<Address> addressOf(std::string_view authority, uint16_t defaultPort) {
  const auto parsed = HostPort::Parse(authority, defaultPort);
  return parsed ? Address::From(parsed->Host, parsed->Port) : std::nullopt;
}

// Answers where the request goes. A plain one is rewritten as its origin server expects it; the path is left
// exactly as the client wrote it.
std::optional<Address> takeDestination(HttpHead& request) {
  if (request.Method == "CONNECT") return addressOf(request.Target, 443);
  constexpr std::string_view kScheme = "http://";
  if (!EqualFold(request.Target.substr(0, kScheme.size()), kScheme)) return std::nullopt;
  const size_t path = std::min(request.Target.find_first_of("/?", kScheme.size()), request.Target.size());
  std::string authority = request.Target.substr(kScheme.size(), path - kScheme.size());
  authority.erase(0, authority.rfind('@') + 1);
  request.Target.erase(0, path);
  if (!request.Target.starts_with('/')) request.Target.insert(0, 1, '/');
  request.Set("Host", authority);
  return addressOf(authority, 80);
}

class HttpClient {
 public:
  HttpClient(StreamPtr client, const Metadata& origin, Runtime& runtime, const Placement* placed)
      : client_(std::move(client)), metadata_(origin), runtime_(runtime), placed_(placed) {}

  // Returns the client's stream when it has asked for a tunnel.
  Task<StreamPtr> ServePlain() {
    for (;;) {
      auto request = co_await WithTimeout(runtime_.Host.Limits.Handshake, ReadRequest(*client_));
      const auto destination = request ? takeDestination(*request) : std::nullopt;
      if (!destination || !HttpBody::OfRequest(*request)) break;
      if (std::exchange(metadata_.Destination, *destination) != *destination) server_.reset();
      if (request->Method == "CONNECT") co_return std::move(client_);

      const bool reused = server_ != nullptr;
      if (!reused) connect();
      const Reusable after =
          co_await Exchange(*client_, std::move(*request), *server_, reused, runtime_.Host.Limits);
      if (!after.Server) server_.reset();
      if (!after.Client) co_return nullptr;
      if (const auto again = co_await WithTimeout(kKeepAlive, nextRequest()); !again) co_return nullptr;
    }
    (void)co_await client_->Write(kBadRequest);
    co_return nullptr;
  }

  const Metadata& Meta() const { return metadata_; }

 private:
  void connect() {
    auto [ours, dispatched] = NewPipe();
    server_ = std::move(ours);
    upstreams_.Spawn(runtime_.Dispatch->Serve(std::move(dispatched), metadata_, kPlainReplies, placed_));
  }

  // An idle server connection that has anything to say, its end included, is of no further use.
  Task<> dropServerWhenItEnds() {
    if (server_->Peek().empty()) (void)co_await server_->Fill();
    server_.reset();
  }

  Task<Result<>> nextRequest() {
    TaskGroup meanwhile;
    if (server_) meanwhile.Spawn(dropServerWhenItEnds());
    co_return co_await client_->Require(1);
  }

  StreamPtr client_;
  Metadata metadata_;
  Runtime& runtime_;
  const Placement* placed_;
  StreamPtr server_;
  TaskGroup upstreams_;
};

}  // namespace

Task<> ServeHttp(StreamPtr client, const Metadata& origin, Runtime& runtime, const Placement* placed) {
  auto plain = std::make_unique<HttpClient>(std::move(client), origin, runtime, placed);
  StreamPtr tunnel = co_await plain->ServePlain();
  if (!tunnel) co_return;
  Metadata metadata = plain->Meta();
  plain.reset();
  co_await runtime.Dispatch->Serve(std::move(tunnel), std::move(metadata), kTunnelReplies, placed);
}

}  // namespace fenwa::proxy
