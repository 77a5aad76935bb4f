/*
 * Sends one DNS question to one server and returns its checked answer, over datagrams or over a
 * stream that may be plain, TLS or HTTPS. An exchange builds the message, and `ask` then picks the
 * way: UDP first where that is allowed, next a stream kept from an earlier exchange, last a new
 * connection. Exchanges on the same transport share the kept streams and the looked-up addresses
 * of the server.
 */
#include <fmt/format.h>

#include "base/text.h"
#include "proxy/async/race.h"
#include "proxy/dns/framing.h"
#include "proxy/dns/transport.h"
#include "proxy/outbound.h"
#include "proxy/transport/dialer.h"
#include "proxy/transport/http_message.h"
#include "proxy/transport/tls.h"

namespace fenwa::proxy {
namespace {

using Protocol = DnsServerAddress::Protocol;

// Covers the whole exchange: the lookup of the server's name, connecting, and any second attempt.
constexpr Duration kExchangeLimit = 5s;
constexpr Duration kResendAfter = 1s;
// Short enough to leave about three of the five seconds for a new connection when the kept one
// stays silent.
constexpr Duration kReusedLimit = 2s;  // A kept connection may have died without a word.
constexpr Duration kKeepFor = 30s;
constexpr size_t kMaxKept = 4;
constexpr size_t kMaxMessage = 0xffff;

struct Query {
  dnsmsg::Question question;
  std::string message;
};

// A well-formed answer to a different question is an error too, so a late or stray message is
// never taken for this query's reply.
Result<DnsReply> readReply(const Query& query, std::string message) {
  auto answer = dnsmsg::ParseAnswer(message);
  if (!answer) return Fail(answer.error());
  if (answer->Question != query.question) return Fail("answer to another question");
  return DnsReply{std::move(message), std::move(*answer)};
}

// Has no successful end: it returns only when a send fails, so in the race with `receiveReply` a
// reply can come only from there. With a quick start, sends fall at about 0, 1, 2, 3 and 4 seconds
// before the limit ends the exchange.
Task<Result<DnsReply>> keepSending(PacketConn& socket, const Query& query) {
  for (;;) {
    const Result<> sent = co_await socket.Send(query.message);
    if (!sent) co_return Fail(sent.error());
    co_await Sleep(kResendAfter);
  }
}

// Whatever is not the answer is ignored: anybody can send a datagram.
Task<Result<DnsReply>> receiveReply(PacketConn& socket, const Query& query) {
  for (;;) {
    const Result<Buffer> datagram = co_await socket.Receive();
    if (!datagram) co_return Fail(datagram.error());
    Result<DnsReply> reply = readReply(query, std::string(datagram->View()));
    if (reply) co_return reply;
  }
}

class ServerTransport final : public DnsTransport {
 public:
  ServerTransport(DnsServerAddress address, DnsPath path) : address_(std::move(address)), path_(path) {}

  Task<Result<DnsReply>> Exchange(std::string name, uint16_t type) override {
    // The coroutines below take the query by reference; it lives in this frame, which waits for
    // them.
    Query query;
    query.question = dnsmsg::NewQuestion(name, type);
    Result<std::string> message = dnsmsg::BuildQuery(query.question);
    if (!message) co_return Fail(message.error());
    query.message = std::move(*message);

    Result<DnsReply> reply = co_await WithTimeout(kExchangeLimit, ask(query));
    // "No such name" passes as a valid reply. Other codes become errors only here, after `askOver`
    // has judged the stream, so a server that answers with a failure code does not lose its
    // connection.
    if (reply && reply->Answer.Code != dnsmsg::kNoError && reply->Answer.Code != dnsmsg::kNameError) {
      co_return Fail(fmt::format("DNS server failure {}", reply->Answer.Code));
    }
    co_return reply;
  }

 private:
  struct Kept {
    StreamPtr stream;
    Instant since;
  };

  Task<Result<DnsReply>> ask(const Query& query) {
    // Not every node carries UDP, and every resolver speaks TCP.
    if (address_.Over == Protocol::Udp && !path_.Detour) {
      Result<DnsReply> reply = co_await askOverUdp(query);
      // Only a truncated answer goes on to TCP, to be fetched whole. A UDP failure is returned as
      // it is, without a try over TCP.
      if (!reply || !reply->Answer.Truncated) co_return reply;
    }
    if (StreamPtr kept = takeKept()) {
      Result<DnsReply> reply = co_await WithTimeout(kReusedLimit, askOver(kept, query));
      if (reply) co_return reply;
      // The other kept streams have probably died as well. Trying four in turn at two seconds each
      // would take eight, more than the exchange has.
      kept_.clear();
    }
    Result<StreamPtr> stream = co_await connect();
    if (!stream) co_return Fail(stream.error());
    co_return co_await askOver(*stream, query);
  }

  Task<Result<DnsReply>> askOverUdp(const Query& query) {
    const Result<std::vector<IP>> addresses = co_await serverAddresses();
    if (!addresses) co_return Fail(addresses.error());
    // UDP uses the first address alone, while TCP hands the dialer the whole list. The list is not
    // empty here, since `serverAddresses` fails rather than return none.
    Result<PacketConnPtr> socket = path_.Sockets->ConnectUdp({addresses->front(), address_.Server.Port});
    if (!socket) co_return Fail(socket.error());
    co_return co_await Race(keepSending(**socket, query), receiveReply(**socket, query));
  }

  // Takes the stream, to use it again, when it has given an answer.
  Task<Result<DnsReply>> askOver(StreamPtr& stream, const Query& query) {
    Task<Result<std::string>> exchange =
        address_.Over == Protocol::Https ? post(*stream, query) : framed(*stream, query);
    Result<std::string> message = co_await exchange;
    if (!message) co_return Fail(message.error());
    Result<DnsReply> reply = readReply(query, std::move(*message));
    // After a failure the stream stays with the caller and goes away with it, so leftover bytes
    // cannot be read as the next query's answer. The same happens to a good stream when four are
    // already kept.
    if (reply && kept_.size() < kMaxKept)
      kept_.push_back({std::move(stream), std::chrono::steady_clock::now()});
    co_return reply;
  }

  static Task<Result<std::string>> framed(Stream& stream, const Query& query) {
    const Result<> sent = co_await WriteDnsMessage(stream, query.message);
    if (!sent) co_return Fail(sent.error());
    co_return co_await ReadDnsMessage(stream);
  }

  // The Host header leaves out the default port: "name:443" is sent as "name", but "name:8443"
  // stays whole.
  Task<Result<std::string>> post(Stream& stream, const Query& query) const {
    const std::string server = address_.Server.String();
    const std::string request = fmt::format(
        "POST {} HTTP/1.1\r\nHost: {}\r\nAccept: application/dns-message\r\n"
        "Content-Type: application/dns-message\r\nContent-Length: {}\r\n\r\n{}",
        address_.Path, TrimSuffix(server, ":443"), query.message.size(), query.message);
    const Result<> sent = co_await stream.Write(request);
    if (!sent) co_return Fail(sent.error());
    const Result<HttpHead> response = co_await ReadResponse(stream);
    if (!response) co_return Fail(response.error());
    if (response->Status != 200) co_return Fail(fmt::format("DNS server answered HTTP {}", response->Status));
    co_return co_await ReadContent(stream, *response, kMaxMessage);
  }

  // Hands out the stream that answered last, as the likeliest to be alive, and removes it from the
  // list so that no two exchanges use it at once. Null when none has answered within the last 30
  // seconds.
  StreamPtr takeKept() {
    const Instant oldest = std::chrono::steady_clock::now() - kKeepFor;
    std::erase_if(kept_, [oldest](const Kept& kept) { return kept.since < oldest; });
    if (kept_.empty()) return nullptr;
    StreamPtr stream = std::move(kept_.back().stream);
    kept_.pop_back();
    return stream;
  }

  Task<Result<StreamPtr>> connect() {
    Result<StreamPtr> stream = co_await connectTcp();
    if (!stream || !address_.Secure()) co_return stream;
    TlsOptions tls;
    tls.Enabled = true;
    // The configured host, not the address it was looked up to.
    tls.ServerName = address_.Server.Host;
    if (address_.Over == Protocol::Https) tls.Alpn.emplace_back("http/1.1");
    Task<Result<StreamPtr>> handshake = path_.Tls->Handshake(std::move(*stream), std::move(tls));
    co_return co_await handshake;
  }

  Task<Result<StreamPtr>> connectTcp() {
    if (path_.Detour) {
      // The detour is given the host as configured; no lookup is made here.
      const std::optional<Address> server = Address::From(address_.Server.Host, address_.Server.Port);
      if (!server) co_return Fail("bad DNS server address");
      co_return co_await path_.Detour->Dial(*server);
    }
    const Result<std::vector<IP>> addresses = co_await serverAddresses();
    if (!addresses) co_return Fail(addresses.error());
    co_return co_await path_.Sockets->Connect(*addresses, address_.Server.Port);
  }

  // With a TTL of 60, a lookup serves for 60 seconds. If the next one fails, the old addresses are
  // returned and the expiry stays past, so the following call asks again. It fails only when no
  // lookup has ever succeeded.
  Task<Result<std::vector<IP>>> serverAddresses() {
    if (const auto literal = IP::Parse(address_.Server.Host)) co_return std::vector<IP>(1, *literal);
    if (std::chrono::steady_clock::now() < addressesExpire_) co_return addresses_;
    if (!path_.Resolver) co_return Fail("no resolver for the DNS server's name");

    const Result<DnsReply> reply = co_await path_.Resolver->Exchange(address_.Server.Host, dnsmsg::kTypeA);
    if (reply && !reply->Answer.Addresses.empty()) {
      addresses_ = reply->Answer.Addresses;
      addressesExpire_ = std::chrono::steady_clock::now() + std::chrono::seconds(reply->Answer.TTL);
    }
    if (addresses_.empty()) co_return Fail("the DNS server's name has no address");
    co_return addresses_;
  }

  const DnsServerAddress address_;
  const DnsPath path_;
  std::vector<IP> addresses_;
  Instant addressesExpire_;
  std::vector<Kept> kept_;
};

}  // namespace

std::unique_ptr<DnsTransport> NewServerTransport(DnsServerAddress address, DnsPath path) {
  return std::make_unique<ServerTransport>(std::move(address), path);
}

}  // namespace fenwa::proxy
