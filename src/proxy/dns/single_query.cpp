/*
 * Runs one DNS exchange on an event loop started just for it, building the dialer, the TLS client
 * and the transports for that single question and dropping them afterwards.
 */
#include "proxy/dns/single_query.h"

#include "platform/routes.h"
#include "proxy/async/loop.h"
#include "proxy/dns/transport.h"
#include "proxy/transport/dialer.h"
#include "proxy/transport/tls.h"

namespace fenwa::proxy {
namespace {

Task<Result<dnsmsg::Answer>> ask(const SingleQuery& query, const std::string& interface) {
  Result<std::unique_ptr<TlsClient>> tls;
  if (query.Server.Secure()) tls = TlsClient::Create(query.ExtraRoots);
  if (!tls) co_return Fail(tls.error());
  Dialer sockets(interface);
  DnsPath path{.Sockets = &sockets, .Tls = tls->get()};
  // Made while the path still has no resolver, so the bootstrap server must itself be given as an
  // IP address. Only the main server's path, copied after the next line, can look names up.
  const auto bootstrap = query.Bootstrap ? NewServerTransport(*query.Bootstrap, path) : nullptr;
  path.Resolver = bootstrap.get();
  const auto server = NewServerTransport(query.Server, path);

  Result<DnsReply> reply = co_await server->Exchange(query.Name, query.Type);
  if (!reply) co_return Fail(reply.error());
  co_return std::move(reply->Answer);
}

}  // namespace

Result<dnsmsg::Answer> AskDnsServer(const Context& ctx, const SingleQuery& query) {
  const auto loop = Loop::Start();
  if (!loop) return Fail(loop.error());
  // Without a default route the interface name is empty, and the query is still tried.
  const std::string interface = platform::DefaultRoute().value_or(platform::Route{}).Interface;
  return (*loop)->Await<dnsmsg::Answer>(ctx, [&] { return ask(query, interface); });
}

}  // namespace fenwa::proxy
