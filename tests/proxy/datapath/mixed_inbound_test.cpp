#include <atomic>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "base/channel.h"
#include "base/crypto.h"
#include "running_proxy.h"

namespace fenwa::proxy {
namespace {

using namespace std::string_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::string_view kEnd = "\r\n\r\n";

Options blockingPort(uint16_t port) {
  Options options = Through({kDirect, {.Type = "block", .Tag = "block"}});
  options.Route.Rules = {{.Ports = {std::to_string(port)}, .Outbound = "block"}};
  return options;
}

std::string answerTo(uint16_t port, std::string_view request) {
  Socket client = Socket::Tcp(port);
  client.Send(request);
  return client.ReceiveAll();
}

TEST(MixedInbound, TunnelsKeepBytesSentBeforeTheReply) {
  RunningProxy proxy;
  const TcpServer echo(TcpServer::Echo);

  Socket http = Socket::Tcp(proxy.Port());
  http.Send(fmt::format("CONNECT localhost:{} HTTP/1.1\r\n\r\nearly", echo.Port()));
  EXPECT_THAT(http.ReceiveThrough(kEnd), StartsWith("HTTP/1.1 200"));
  EXPECT_EQ(http.Receive(5), "early");

  // A byte at a time, as far as the network keeps them apart.
  Socket socks = Socket::Tcp(proxy.Port());
  const std::string address = SocksUdp::Wrap("localhost", echo.Port(), "early").substr(3);
  for (const char byte : "\5\2\2\0\5\1\0"s + address) socks.Send({&byte, 1});
  EXPECT_EQ(socks.Receive(17), "\5\0\5\0\0\1\0\0\0\0\0\0early"s);
}

TEST(MixedInbound, SaysWhyItRefuses) {
  const uint16_t blocked = FreePort();
  const uint16_t closed = FreePort();
  RunningProxy proxy(blockingPort(blocked));
  const auto socks = [](char command, uint16_t port) {
    return "\5\1\0\5"s + command + '\0' + SocksUdp::Wrap("localhost", port, "").substr(3);
  };

  for (const auto& [request, answer] : std::initializer_list<std::pair<std::string, std::string>>{
           {fmt::format("CONNECT localhost:{} HTTP/1.1\r\n\r\n", blocked), "HTTP/1.1 403"},
           {fmt::format("GET http://localhost:{}/ HTTP/1.0\r\n\r\n", blocked), "HTTP/1.1 403"},
           {socks(1, blocked), "\5\0\5\2"s},
           {socks(2, closed), "\5\0\5\7"s},
           {"\5\1\2", "\5\xff"},
           {"GET / HTTP/1.1\r\nHost: localhost\r\n\r\n", "HTTP/1.1 400"},
           {"POST http://localhost/ HTTP/1.1\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n",
            "HTTP/1.1 400"},
       }) {
    EXPECT_THAT(answerTo(proxy.Port(), request), StartsWith(answer)) << request;
  }
  EXPECT_EQ(proxy.Errors(), "");

  EXPECT_THAT(answerTo(proxy.Port(), socks(1, closed)), StartsWith("\5\0\5\4"s));
  for (const char* form : {"CONNECT localhost:{}", "GET http://localhost:{}/", "GET http://127.0.0.1:{}/"}) {
    const std::string request = fmt::format(fmt::runtime(form), closed) + " HTTP/1.0\r\n\r\n";
    EXPECT_THAT(answerTo(proxy.Port(), request), StartsWith("HTTP/1.1 502")) << form;
  }
}

TEST(MixedInbound, PlainRequestsShareOneClientConnectionAcrossHosts) {
  RunningProxy proxy;
  Channel<std::string> requests;
  std::atomic<int> connections = 0;
  const TcpServer counted([&](Socket& client) {
    for (++connections;;) {
      const std::string head = client.ReceiveThrough(kEnd);
      requests.Send(head);
      client.Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n"s + (head.starts_with("HEAD") ? "" : "one"));
    }
  });
  const std::string chunks = "3;x=y\r\ntwo\r\n0\r\nTrailer: t\r\n\r\n";
  const TcpServer chunked([&](Socket& client) {
    client.ReceiveThrough(kEnd);
    client.Send("HTTP/1.1 100 Continue\r\n\r\n");
    requests.Send(client.Receive(chunks.size()));
    client.Send("HTTP/1.1 200 OK\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks);
  });
  const TcpServer unbounded([](Socket& client) {
    client.ReceiveThrough(kEnd);
    client.Send("HTTP/1.0 200 OK\r\n\r\nthree");
  });

  Socket client = Socket::Tcp(proxy.Port());
  client.Send(fmt::format(
      "HEAD http://me:pw@localhost:{0}?q={{a|b}} HTTP/1.1\r\nHost: wrong\r\nProxy-Authorization: secret\r\n"
      "Proxy-Connection: keep-alive\r\nConnection: X-Hop\r\nX-Hop: 1\r\nAccept: */*\r\n\r\n"
      "GET http://localhost:{0}/pipelined HTTP/1.1\r\n\r\n",
      counted.Port()));
  const std::string counting = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: keep-alive\r\n\r\n";
  EXPECT_EQ(client.ReceiveThrough("one"), counting + counting + "one");
  EXPECT_EQ(
      requests.Receive(Patiently()),
      fmt::format(
          "HEAD /?q={{a|b}} HTTP/1.1\r\nHost: localhost:{}\r\nConnection: keep-alive\r\nAccept: */*\r\n\r\n",
          counted.Port()));
  EXPECT_THAT(requests.Receive(Patiently()).value(), StartsWith("GET /pipelined "));
  EXPECT_EQ(connections, 1);

  // Twice, because this server closes after each response.
  for (int round = 0; round < 2; ++round) {
    client.Send(fmt::format("POST http://localhost:{}/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
                            chunked.Port()));
    EXPECT_THAT(client.ReceiveThrough(kEnd), StartsWith("HTTP/1.1 100"));
    client.Send(chunks);
    EXPECT_THAT(client.ReceiveThrough(kEnd), HasSubstr("Connection: keep-alive"));
    EXPECT_EQ(client.Receive(chunks.size()), chunks);
    EXPECT_EQ(requests.Receive(Patiently()), chunks);
  }

  client.Send(fmt::format("GET http://localhost:{}/ HTTP/1.1\r\n\r\n", unbounded.Port()));
  EXPECT_EQ(client.ReceiveAll(), "HTTP/1.0 200 OK\r\nConnection: close\r\n\r\nthree");
  EXPECT_TRUE(proxy.BecomesIdle());
}

TEST(MixedInbound, APlainRequestCanUpgrade) {
  RunningProxy proxy;
  const TcpServer server([](Socket& client) {
    if (!client.ReceiveThrough(kEnd).contains("Connection: Upgrade\r\nUpgrade: echo")) return;
    client.Send("HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nUpgrade: echo\r\n\r\n");
    TcpServer::Echo(client);
  });
  Socket client = Socket::Tcp(proxy.Port());
  client.Send(fmt::format("GET http://localhost:{}/ HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: echo\r\n\r\n",
                          server.Port()));
  EXPECT_THAT(client.ReceiveThrough(kEnd), StartsWith("HTTP/1.1 101"));
  EXPECT_EQ(client.Exchange("anything"), "anything");
}

TEST(MixedInbound, GarbageEndsOnlyItsOwnConnection) {
  RunningProxy proxy;
  const TcpServer echo(TcpServer::Echo);
  Socket bystander = proxy.Connect(echo.Port());

  for (const std::string& garbage :
       {"\x16\3\1 a TLS hello"s, "\5\1\0\5\1\0\x09xxxxxxxx"s, "\5\1\0\5\1\0\3\4a\r\nb\0\x50"s, "GET\r\n\r\n"s,
        "CONNECT localhost:99999 HTTP/1.1\r\n\r\n"s,
        "GET http://localhost/ HTTP/1.1\r\nX: " + std::string(66'000, 'x')}) {
    Socket client = Socket::Tcp(proxy.Port());
    client.Send(garbage);
    client.AwaitEnd();
  }
  EXPECT_EQ(bystander.Exchange("still here"), "still here");
  EXPECT_THAT(proxy->Connections().Closed, ::testing::IsEmpty());
}

TEST(MixedInbound, AStalledHandshakeIsEnded) {
  RunningProxy proxy(Through(), {.Limits = {.Handshake = 50ms}});
  for (const std::string& start : {""s, "\5"s, "\5\1\0\5\1"s, "CONNECT localhost:1 HTTP/1.1\r\n"s}) {
    Socket client = Socket::Tcp(proxy.Port());
    client.Send(start);
    EXPECT_NO_THROW(client.AwaitEnd()) << start;
  }
}

TEST(MixedInbound, AnAssociationHearsOnlyItsClientAndEndsWithIt) {
  RunningProxy proxy;
  const UdpEcho echo;
  std::optional<SocksUdp> association(proxy.Port());

  Socket::Udp(association->RelayPort(), "127.0.0.2")
      .Send(SocksUdp::Wrap("127.0.0.1", echo.Port(), "stranger"));
  std::string fragment = SocksUdp::Wrap("localhost", echo.Port(), "fragment");
  fragment[2] = 1;
  for (const std::string& bad : {fragment, "\0\0\0\3\xff"s, "\0"s}) association->Relay().Send(bad);
  const std::string large = crypto::RandomBytes(60'000);
  EXPECT_TRUE(association->Ask("localhost", echo.Port(), large) == large);
  EXPECT_EQ(proxy->Connections().Open.size(), 1u);

  association.reset();
  EXPECT_TRUE(proxy.BecomesIdle());
}

TEST(MixedInbound, AnIdleFlowExpiresAndTheNextDatagramOpensAnother) {
  RunningProxy proxy(Through(), {.Limits = {.UdpIdle = 1s}});
  const UdpEcho echo;
  SocksUdp association(proxy.Port());
  EXPECT_EQ(association.Ask("127.0.0.1", echo.Port(), "one"), "one");
  EXPECT_TRUE(proxy.BecomesIdle());
  EXPECT_EQ(association.Ask("127.0.0.1", echo.Port(), "two"), "two");
}

TEST(MixedInbound, ListensOnlyWhereItIsTold) {
  SKIP_UNLESS(EnterPrivateNetwork());
  Options options = Through();
  const uint16_t shared = FreePort();
  options.Inbounds = {
      {.Type = "mixed", .Tag = "lan-in", .Listen = "0.0.0.0", .ListenPort = shared, .Shared = true}};
  RunningProxy proxy(options);
  const TcpServer site(AnswerNoContent);

  EXPECT_THROW(Socket::Tcp(proxy.Port(), "127.0.0.2"), std::system_error);
  Socket neighbour = Socket::Tcp(shared, "127.0.0.2");
  neighbour.Send(fmt::format("GET {} HTTP/1.0\r\n\r\n", UrlOf(site)));
  EXPECT_THAT(neighbour.ReceiveAll(), StartsWith("HTTP/1.1 403"));  // A server of this computer's own.
  Socket local = Socket::Tcp(proxy.Port());
  local.Send(fmt::format("GET {} HTTP/1.0\r\n\r\n", UrlOf(site)));
  EXPECT_THAT(local.ReceiveAll(), StartsWith("HTTP/1.1 204"));
}

}  // namespace
}  // namespace fenwa::proxy
