#include "proxy/inbound/http_exchange.h"

#include "base/text.h"
#include "proxy/async/task_group.h"
#include "proxy/engine/relay.h"
#include "proxy/failures.h"

namespace fenwa::proxy {
namespace {

constexpr int kSwitchingProtocols = 101;

bool keepsAlive(const HttpHead& head) {
  const auto says = [&](std::string_view token) {
    return head.HasToken("Connection", token) || head.HasToken("Proxy-Connection", token);
  };
  return !says("close") && (head.Version == "HTTP/1.1" || says("keep-alive"));
}

// Bodies pass as they are framed, so the fields that frame them stay whatever "Connection" lists.
void replaceHopFields(HttpHead& head, std::string connection) {
  const HttpHead original = head;
  std::erase_if(head.Fields, [&](const auto& field) {
    const std::string name = Lower(field.first);
    if (name == "content-length" || name == "transfer-encoding" || name == "host" || name == "upgrade")
      return false;
    return name == "proxy-connection" || name == "proxy-authorization" || name == "keep-alive" ||
           original.HasToken("Connection", name);
  });
  head.Set("Connection", std::move(connection));
}

// Sends `head` and then the body that comes from `from`.
Task<Result<>> forward(const HttpHead& head, HttpBody body, Stream& from, Stream& to) {
  const std::string text = head.String();
  Result<> step = co_await to.Write(text);
  while (step && !body.Done()) {
    const auto size = body.Scan(from.Peek());
    if (!size) co_return Fail(size.error());
    if (*size > 0) {
      step = co_await to.Write(from.Peek().substr(0, *size));
      from.Skip(*size);
      continue;
    }
    const auto more = co_await from.Fill(to.Room());
    if (!more) co_return Fail(more.error());
    if (!*more && body.EndsWithStream()) break;
    if (!*more) co_return Fail(std::string(failure::kEof));
  }
  co_return step;
}

// The request goes out beside the wait for the response, which may come before the request's end.
class Request {
 public:
  Request(Stream& client, const HttpHead& head, Stream& server) { tasks_.Spawn(send(client, head, server)); }

  bool Sent() const { return sent_; }
  void Stop() { tasks_.Cancel(); }

 private:
  Task<> send(Stream& client, const HttpHead& head, Stream& server) {
    const auto forwarded = co_await forward(head, *HttpBody::OfRequest(head), client, server);
    sent_ = forwarded.has_value();
    // A client that gives up must not leave the server waiting.
    if (sent_) {
      if (const auto next = co_await client.Require(1); next) co_return;
    }
    (void)co_await server.CloseWrite();
  }

  bool sent_ = false;
  TaskGroup tasks_;
};

// Passes interim responses on.
Task<Result<HttpHead>> finalResponse(Stream& client, Stream& server) {
  for (;;) {
    auto response = co_await ReadResponse(server);
    if (!response || response->Status >= 200 || response->Status == kSwitchingProtocols) co_return response;
    const std::string interim = response->String();
    if (const auto written = co_await client.Write(interim); !written) co_return Fail(written.error());
  }
}

Task<> switchProtocols(Stream& client, const HttpHead& response, Stream& server, const Timeouts& limits) {
  const std::string head = response.String();
  Meter meter;
  if (const auto told = co_await client.Write(head); told)
    (void)co_await Relay(client, server, meter, limits);
}

}  // namespace

Task<Reusable> Exchange(Stream& client, HttpHead request, Stream& server, bool reused,
                        const Timeouts& limits) {
  const bool wantsMore = keepsAlive(request);
  const bool upgrade = request.HasToken("Connection", "upgrade");
  replaceHopFields(request, upgrade ? "Upgrade" : wantsMore ? "keep-alive" : "close");
  Request sending(client, request, server);

  auto response = co_await finalResponse(client, server);
  if (response && response->Status == kSwitchingProtocols) {
    sending.Stop();
    co_await switchProtocols(client, *response, server, limits);
    co_return {};
  }
  const auto body = response ? HttpBody::OfResponse(*response, request.Method) : Fail(response.error());
  if (!body) {
    if (response || !reused) (void)co_await client.Write(kBadGateway);
    co_return {};
  }

  const bool goesOn = wantsMore && sending.Sent() && !body->EndsWithStream();
  const Reusable reusable{.Client = goesOn, .Server = goesOn && keepsAlive(*response)};
  replaceHopFields(*response, goesOn ? "keep-alive" : "close");
  if (const auto passed = co_await forward(*response, *body, server, client); passed) co_return reusable;
  client.Abort();
  co_return {};
}

}  // namespace fenwa::proxy
