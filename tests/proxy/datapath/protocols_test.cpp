#include <atomic>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <openssl/ssl.h>

#include "base/channel.h"
#include "base/crypto.h"
#include "base/text.h"
#include "running_proxy.h"
#include "support/proxy/node_server.h"

namespace fenwa::proxy {
namespace {

using ::testing::HasSubstr;

const TlsOptions kTls = {.Enabled = true, .ServerName = "localhost"};
const TransportOptions kWs = {.Type = "ws", .Path = "/stream", .Headers = {{"Host", "cdn.example"}}};
const TransportOptions kHttp = {
    .Type = "http", .Method = "POST", .Path = "/stream", .Headers = {{"Host", "cdn.example"}}};

struct Protocol {
  OutboundOptions Node;
  bool Udp = true;
  bool GeneralServer = false;
};

void PrintTo(const Protocol& protocol, std::ostream* out) { *out << protocol.Node.Tag; }

const Protocol kProtocols[] = {
    {{.Type = "shadowsocks", .Tag = "SsAes128", .Method = "aes-128-gcm"}},
    {{.Type = "shadowsocks", .Tag = "SsAes256", .Method = "aes-256-gcm"}},
    {{.Type = "shadowsocks", .Tag = "SsChaCha", .Method = "chacha20-ietf-poly1305"}},
    {{.Type = "trojan", .Tag = "Trojan", .Tls = kTls}},
    {{.Type = "trojan", .Tag = "TrojanWs", .Tls = kTls, .Transport = kWs}},
    {{.Type = "vmess", .Tag = "Vmess"}},
    {{.Type = "vmess", .Tag = "VmessChaChaWs", .Method = "chacha20-poly1305", .Transport = kWs}},
    {{.Type = "vmess", .Tag = "VmessPlainTlsWs", .Method = "none", .Tls = kTls, .Transport = kWs}},
    {{.Type = "vmess", .Tag = "VmessHttp", .Transport = kHttp}},
    {{.Type = "vless", .Tag = "VlessTlsHttp", .Tls = kTls, .Transport = kHttp}},
    {{.Type = "vless", .Tag = "VlessTls", .Tls = kTls}},
    {{.Type = "vless", .Tag = "VlessWs", .Transport = kWs}},
    {{.Type = "anytls", .Tag = "AnyTls", .Tls = kTls}},
    {{.Type = "socks", .Tag = "Socks"}, /*Udp=*/false},
    {{.Type = "socks", .Tag = "SocksWithUdp"}, /*Udp=*/true, /*GeneralServer=*/true},
    {{.Type = "socks", .Tag = "SocksTls", .Tls = kTls}, /*Udp=*/false},
    {{.Type = "http", .Tag = "Http"}, /*Udp=*/false},
    {{.Type = "http", .Tag = "HttpTls", .Tls = kTls}, /*Udp=*/false},
    {{.Type = "tuic", .Tag = "Tuic", .Tls = kTls}},
    {{.Type = "tuic", .Tag = "TuicOverStreams", .Tls = kTls, .Tuic = {.UdpRelayMode = "quic"}}},
};

class ProtocolTest : public ::testing::TestWithParam<Protocol> {
 protected:
  Certificate certificate_;
  NodeServer server_{GetParam().Node, certificate_, GetParam().GeneralServer};
};

TEST_P(ProtocolTest, CarriesTcpAndUdp) {
  RunningProxy proxy(Through({server_.Node()}, {certificate_.Pem()}));
  const TcpServer echo(TcpServer::Echo, "localhost");
  const std::string bulk = crypto::RandomBytes(3'000'017);
  for (const char* host : {"127.0.0.1", "localhost"}) {
    Socket client = proxy.Connect(echo.Port(), host);
    EXPECT_EQ(client.Exchange("x"), "x") << host;
    EXPECT_TRUE(client.Exchange(bulk) == bulk) << host;
  }

  // The request must reach the server although the client has nothing to say yet.
  const TcpServer greeter(
      [](Socket& client) {
        client.Send("220 ready\r\n");
        TcpServer::Echo(client);
      },
      "localhost");
  EXPECT_EQ(proxy.Connect(greeter.Port()).ReceiveThrough("\n"), "220 ready\r\n");

  if (GetParam().Udp) {
    const UdpEcho first;
    const UdpEcho second;
    SocksUdp association(proxy.Port());
    for (const size_t size : {1, 1200, 40}) {
      const std::string datagram = crypto::RandomBytes(size);
      EXPECT_EQ(association.Ask("127.0.0.1", first.Port(), datagram), datagram);
      EXPECT_EQ(association.Ask("127.0.0.1", second.Port(), datagram), datagram);
    }
  }
  EXPECT_EQ(proxy.Errors(), "");
}

TEST_P(ProtocolTest, AWrongPasswordGetsNowhere) {
  OutboundOptions wrong = server_.Node();
  wrong.Tag = "wrong";
  wrong.Password = "guess";
  wrong.Uuid = "00000000-0000-4000-8000-000000000000";
  RunningProxy proxy(Through({server_.Node(), wrong}, {certificate_.Pem()}));
  std::atomic<int> visits = 0;
  const TcpServer site([&](Socket& client) {
    ++visits;
    AnswerNoContent(client);
  });

  // Some servers hang up, and others keep a stranger waiting.
  EXPECT_FALSE(proxy->UrlTest(Context().WithTimeout(1s), "wrong", UrlOf(site)));
  EXPECT_GE(Must(proxy->UrlTest(Patiently(), server_.Node().Tag, UrlOf(site))), 1);
  EXPECT_EQ(visits, 1);
}

INSTANTIATE_TEST_SUITE_P(Servers, ProtocolTest, ::testing::ValuesIn(kProtocols),
                         ::testing::PrintToStringParamName());

// In the form the subscription reader stores.
std::string pinOf(const Certificate& certificate) { return Lower(ReplaceAll(certificate.Sha256(), ":", "")); }

TEST(NodeTls, ChecksTheCertificate) {
  const Certificate good;
  const Certificate expired(Certificate::Age::Expired);
  const Certificate unknown;
  const TcpServer site(AnswerNoContent);
  const struct {
    const Certificate& Served;
    TlsOptions Tls;
    std::string Error;
  } cases[] = {
      {good, {.Enabled = true}, "(no error)"},  // By the server's address.
      {good,
       {.Enabled = true, .ServerName = "other.example"},
       "tls handshake: bad certificate: hostname mismatch"},
      {good,
       {.Enabled = true, .ServerName = "127.0.0.2"},
       "tls handshake: bad certificate: IP address mismatch"},
      {unknown, kTls, "tls handshake: bad certificate: self-signed certificate"},
      {expired, kTls, "tls handshake: certificate has expired or not yet valid"},
      {unknown, {.Enabled = true, .ServerName = "other.example", .Insecure = true}, "(no error)"},
  };
  for (const auto& [served, tls, error] : cases) {
    const NodeServer server({.Type = "trojan", .Tls = tls}, served);
    RunningProxy proxy(Through({server.Node()}, {&served == &expired ? expired.Pem() : good.Pem()}));
    EXPECT_EQ(ErrorOf(proxy->UrlTest(Patiently(), "node", UrlOf(site))), error);
  }
}

// A pin names the one certificate to trust, with or without the certificate check: the certificate that it
// names passes without the chain and the name, and any other fails, however well it is signed.
TEST(NodeTls, APinIsTheOneCertificateTrusted) {
  const Certificate trusted;
  const Certificate selfSigned;
  const TcpServer site(AnswerNoContent);
  const std::string kNotPinned = "tls handshake: bad certificate: not the pinned one";
  const struct {
    const Certificate& Served;
    const Certificate* Pinned;
    bool Insecure;
    std::string Error;
  } cases[] = {
      {selfSigned, &selfSigned, false, "(no error)"},
      {selfSigned, &selfSigned, true, "(no error)"},
      {selfSigned, &trusted, false, kNotPinned},
      {selfSigned, &trusted, true, kNotPinned},
      {selfSigned, nullptr, false, "tls handshake: bad certificate: "},
      {selfSigned, nullptr, true, "(no error)"},
      {trusted, &trusted, false, "(no error)"},
      {trusted, &selfSigned, false, kNotPinned},
  };
  for (const char* type : {"trojan", "hysteria2", "tuic"}) {
    for (const auto& [served, pinned, insecure, error] : cases) {
      // Named other than in the certificate, so that a name check would fail.
      const NodeServer server({.Type = type,
                               .Tls = {.Enabled = true,
                                       .ServerName = pinned ? "other.example" : "localhost",
                                       .Insecure = insecure,
                                       .CertificateSha256 = pinned ? pinOf(*pinned) : ""}},
                              served);
      RunningProxy proxy(Through({server.Node()}, {trusted.Pem()}));
      EXPECT_THAT(ErrorOf(proxy->UrlTest(Patiently(), "node", UrlOf(site))), HasSubstr(error))
          << type << (insecure ? " insecure" : "")
          << (!pinned             ? " unpinned"
              : pinned == &served ? " pinned"
                                  : " pinned elsewhere");
    }
  }
}

TEST(NodeTls, EveryProtocolRefusesAnUntrustedCertificate) {
  const Certificate untrusted;
  for (const Protocol& protocol : kProtocols) {
    if (!protocol.Node.Tls.Enabled) continue;
    const NodeServer server(protocol.Node, untrusted);
    RunningProxy proxy(Through({server.Node()}));
    EXPECT_THAT(ErrorOf(proxy->Dial(Patiently(), protocol.Node.Tag, {"localhost", 1})),
                HasSubstr("bad certificate"))
        << protocol.Node.Tag;
  }
}

TEST(NodeTls, TheHookShapesTheHelloAndHearsHowItWent) {
  const Certificate certificate;
  const NodeServer server({.Type = "trojan", .Tag = "untrusted", .Tls = kTls}, certificate);
  Channel<std::string> hellos;
  const TcpServer censor([&](Socket& client) {
    hellos.Send(client.ReceiveSome());
    client.Reset();
  });
  OutboundOptions censored = server.Node();
  censored.Tag = "censored";
  censored.ServerPort = censor.Port();

  Channel<bool> reports;
  const HelloHook hook = [&](SSL* connection, const TlsOptions&) -> HelloReport {
    SSL_set_alpn_protos(connection, reinterpret_cast<const uint8_t*>("\6shaped"), 7);
    return [&](bool gotThrough) { reports.Send(gotThrough); };
  };
  RunningProxy proxy(Through({server.Node(), censored}), {.Hello = hook});

  EXPECT_EQ(ErrorOf(proxy->Dial(Patiently(), "censored", {"localhost", 1})),
            "tls handshake: connection reset by peer");
  EXPECT_THAT(hellos.Receive(Patiently()).value(),
              ::testing::AllOf(HasSubstr("shaped"), HasSubstr("localhost")));
  EXPECT_EQ(reports.Receive(Patiently()), false);
  EXPECT_FALSE(proxy->Dial(Patiently(), "untrusted", {"localhost", 1}));
  EXPECT_EQ(reports.Receive(Patiently()), true);
}

TEST(Chains, ReachTheExitThroughTheEntry) {
  const Certificate certificate;
  const NodeServer entry({.Type = "vmess", .Tag = "entry", .Transport = kWs}, certificate);
  const TcpServer echo(TcpServer::Echo);
  const UdpEcho udpEcho;
  const std::string bulk = crypto::RandomBytes(500'000);

  for (const auto& [exit, udp] : {std::pair<OutboundOptions, bool>{{.Type = "socks", .Tag = "exit"}, true},
                                  {{.Type = "http", .Tag = "exit", .Tls = kTls}, false}}) {
    const NodeServer server(exit, certificate, /*general=*/true);
    OutboundOptions chained = server.Node();
    chained.Detour = "entries";
    OutboundOptions dead = entry.Node();
    dead.Tag = "dead";
    dead.ServerPort = FreePort();
    const OutboundOptions entries{.Type = "selector", .Tag = "entries", .Members = {"entry", "dead"}};
    RunningProxy proxy(Through({chained, entries, entry.Node(), dead}, {certificate.Pem()}));

    Socket client = proxy.Connect(echo.Port());
    EXPECT_TRUE(client.Exchange(bulk) == bulk);
    EXPECT_THAT(proxy->Connections().Open.at(0).Chain, ::testing::ElementsAre("entries", "entry", "exit"));
    if (udp) {
      EXPECT_EQ(SocksUdp(proxy.Port()).Ask("127.0.0.1", udpEcho.Port(), "ping"), "ping");
    }

    ASSERT_TRUE(proxy->Select("entries", "dead"));
    EXPECT_THAT(ErrorOf(proxy->Dial(Patiently(), "exit", {"localhost", echo.Port()})),
                HasSubstr(fmt::format(":{}: connection refused", dead.ServerPort)));
  }
}

TEST(Failures, NameTheirStage) {
  const Certificate certificate;
  const NodeServer socks({.Type = "socks"}, certificate);
  const NodeServer webSocket({.Type = "vless", .Transport = kWs}, certificate);
  const TcpServer gateway([](Socket& client) {
    client.ReceiveThrough("\r\n\r\n");
    client.Send("HTTP/1.1 503 Unavailable\r\n\r\n");
  });
  const TcpServer impostor([](Socket& client) {
    client.ReceiveThrough("\r\n\r\n");
    client.Send("HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Accept: no\r\n\r\n");
  });
  const TcpServer notHttp([](Socket& client) {
    client.ReceiveThrough("\r\n\r\n");
    client.Send("SSH-2.0-server\r\n\r\n");
  });
  const uint16_t closed = FreePort();
  const auto changed = [](OutboundOptions node, auto change) {
    change(node);
    return node;
  };

  const std::pair<OutboundOptions, std::string> cases[] = {
      {changed(socks.Node(), [](auto& n) { n.Server = "node.invalid"; }), "lookup node.invalid: "},
      {changed(socks.Node(), [&](auto& n) { n.ServerPort = closed; }),
       fmt::format("dial tcp 127.0.0.1:{}: connection refused", closed)},
      {changed(socks.Node(), [](auto& n) { n.Password = "guess"; }),
       "socks handshake: wrong user name or password"},
      {socks.Node(), "proxy refused: SOCKS5 reply code 5"},
      {{.Type = "http", .Tag = "node", .Server = "127.0.0.1", .ServerPort = gateway.Port()},
       "proxy refused: HTTP status 503"},
      {changed(webSocket.Node(), [](auto& n) { n.Transport.Path = "/other"; }),
       "websocket handshake: unexpected status 404"},
      {changed(webSocket.Node(), [&](auto& n) { n.ServerPort = impostor.Port(); }),
       "websocket handshake: the server's answer does not match the key"},
      {{.Type = "vmess",
        .Tag = "node",
        .Server = "127.0.0.1",
        .ServerPort = notHttp.Port(),
        .Uuid = "7c9e6679-7425-40de-944b-e07fc1f90ae7",
        .Transport = kHttp},
       "http handshake: malformed HTTP response"},
  };
  for (const auto& [node, reason] : cases) {
    RunningProxy proxy(Through({node}));
    proxy.Connect(closed, "127.0.0.1").AwaitEnd();
    EXPECT_TRUE(proxy.Logs(
        fmt::format("connection to 127.0.0.1:{} through {}[node]: {}", closed, node.Type, reason)));
  }
}

}  // namespace
}  // namespace fenwa::proxy
