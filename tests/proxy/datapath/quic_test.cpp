#include "proxy/transport/quic.h"

#include <gtest/gtest.h>

#include "proxy/async/loop.h"
#include "proxy/runtime.h"
#include "proxy/transport/http3.h"
#include "running_proxy.h"
#include "support/proxy/node_server.h"

namespace fenwa::proxy {
namespace {

// Our Hysteria 2 server is a QUIC server on an independent stack, whatever is spoken on top.
class QuicTest : public ::testing::Test {
 protected:
  QuicTest() {
    loop_->Call(
        [&] { runtime_ = Must(Runtime::Create(Through({kDirect}, {certificate_.Pem()}), Environment{})); });
  }
  ~QuicTest() override {
    loop_->Call([&] { runtime_.reset(); });
  }

  Endpoint server() const {
    return {*IP::Parse("127.0.0.1"), static_cast<uint16_t>(server_.Node().ServerPort)};
  }

  Certificate certificate_;
  NodeServer server_{{.Type = "hysteria2", .Tls = {.Enabled = true, .ServerName = "localhost"}},
                     certificate_};
  std::unique_ptr<Loop> loop_ = Must(Loop::Start());
  std::unique_ptr<Runtime> runtime_;
};

struct Outcome {
  bool Resumed = false;
  bool Early = false;
  bool KeyedAtOnce = true;  // The keying material was there when the connection was.
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << "resumed " << outcome.Resumed << ", early data " << outcome.Early << ", keyed at once "
       << outcome.KeyedAtOnce;
}

TEST_F(QuicTest, ResumesTheLastSessionWithTheServerAndSendsEarlyData) {
  const QuicSettings settings{
      .Tls = {.ServerName = "localhost", .Alpn = {"h3"}}, .ZeroRtt = true, .ReturnEarly = true};
  // Hysteria 2's authentication: the first request of the connection, which goes as early data when it can.
  const auto authenticate = [&](Endpoint server, QuicSettings settings) {
    return loop_->Await<Outcome>(Patiently(), [&]() -> Task<Result<Outcome>> {
      auto connection = co_await QuicConnection::Connect(*runtime_, server, settings);
      if (!connection) co_return Fail(connection.error());
      const bool keyed = (*connection)->ExportKeyingMaterial("label", "context", 32).has_value();
      auto http = co_await Http3Client::Open(**connection);
      if (!http) co_return Fail(http.error());
      const Http3Fields credentials = {{"hysteria-auth", server_.Node().Password}};
      auto answer = co_await http->Send("POST", "hysteria", "/auth", credentials);
      if (!answer) co_return Fail(answer.error());
      EXPECT_EQ(answer->Status, 233);
      if (const auto complete = co_await (*connection)->WaitHandshake(); !complete)
        co_return Fail(complete.error());
      EXPECT_EQ(Must((*connection)->ExportKeyingMaterial("label", "context", 32)).size(), 32u);
      co_await Sleep(100ms);  // For the server's ticket, which comes after the handshake.
      co_return Outcome{(*connection)->Resumed(), (*connection)->EarlyDataAccepted(), keyed};
    });
  };
  EXPECT_EQ(Must(authenticate(server(), settings)), Outcome());
  EXPECT_EQ(Must(authenticate(server(), settings)), (Outcome{true, true, false}));
  // Waiting for the handshake, the keying material is there at once.
  QuicSettings patient = settings;
  patient.ReturnEarly = false;
  EXPECT_EQ(Must(authenticate(server(), patient)), (Outcome{true, true, true}));
  QuicSettings fresh = settings;
  fresh.ZeroRtt = false;
  EXPECT_EQ(Must(authenticate(server(), fresh)), Outcome());

  // Another server at that address knows nothing of the session: the request written as early data goes
  // again.
  const NodeServer other(server_.Node(), certificate_);
  const Endpoint elsewhere{*IP::Parse("127.0.0.1"), static_cast<uint16_t>(other.Node().ServerPort)};
  EXPECT_EQ(Must(authenticate(elsewhere, settings)), (Outcome{false, false, false}));
}

}  // namespace
}  // namespace fenwa::proxy
