#include "proxy/transport/quic/quic.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/defer.h"
#include "proxy/async/event.h"
#include "proxy/async/loop.h"
#include "proxy/async/task_group.h"
#include "proxy/engine/runtime.h"
#include "proxy/failures.h"
#include "proxy/outbound/hysteria2.h"
#include "running_proxy.h"
#include "support/environment.h"
#include "support/expect.h"
#include "support/proxy/node_server.h"
#include "support/proxy/udp_forwarder.h"

namespace fenwa::proxy {
namespace {

// Hysteria 2's authentication, after which the connection carries TCP requests.
Task<Result<Http3Client>> authenticate(QuicConnection& connection, const std::string& password) {
  auto http = co_await Http3Client::Open(connection);
  if (!http) co_return Fail(http.error());
  const Http3Fields credentials = {{"hysteria-auth", password}};
  auto answer = co_await http->Send("POST", "hysteria", "/auth", credentials);
  if (!answer) co_return Fail(answer.error());
  if (answer->Status != 233) co_return Fail("refused");
  co_return std::move(*http);
}

Task<Result<StreamPtr>> request(QuicConnection& connection, uint16_t port) {
  auto stream = co_await connection.OpenStream();
  if (!stream) co_return Fail(stream.error());
  if (auto sent = co_await (*stream)->Write(*hysteria2::TcpRequest(fmt::format("127.0.0.1:{}", port), 0));
      !sent)
    co_return Fail(sent.error());
  co_return std::move(*stream);
}

// The body of a TCP request's answer, up to `limit` bytes.
Task<Result<size_t>> download(Stream& stream, size_t limit) {
  std::optional<hysteria2::TcpResponse> response;
  while (!response) {
    auto read = hysteria2::ReadTcpResponse(stream.Peek());
    if (!read) co_return Fail(read.error());
    if (*read) {
      response = **read;
      stream.Skip(response->Size);
    } else if (auto more = co_await stream.Fill(); !more || !*more) {
      co_return Fail("no response");
    }
  }
  size_t body = stream.Peek().size();
  stream.Skip(body);
  while (body < limit) {
    auto chunk = co_await stream.Read();
    if (!chunk) co_return Fail(chunk.error());
    if (chunk->Empty()) break;
    body += chunk->Size();
  }
  co_return body;
}

// Our Hysteria 2 server is a QUIC server on an independent stack, whatever is spoken on top.
class QuicTest : public ::testing::Test {
 protected:
  QuicTest() {
    loop_->Call(
        [&] { runtime_ = Must(Runtime::Create(Through({kDirect}, {certificate_.Pem()}), Environment{})); });
  }
  ~QuicTest() override {
    loop_->Call([&] {
      http_.reset();
      connection_.reset();
      runtime_.reset();
    });
  }

  Endpoint server() const {
    return {*IP::Parse("127.0.0.1"), static_cast<uint16_t>(server_.Node().ServerPort)};
  }

  // An authenticated Hysteria 2 connection through the forwarder at `port`, kept in `connection_`.
  void connectThrough(uint16_t port) {
    Must(loop_->Await<bool>(Patiently(), [&]() -> Task<Result<bool>> {
      const QuicSettings settings{.Tls = {.ServerName = "localhost", .Alpn = {"h3"}}};
      auto connected = co_await QuicConnection::Connect(*runtime_, {*IP::Parse("127.0.0.1"), port}, settings);
      if (!connected) co_return Fail(connected.error());
      connection_ = std::move(*connected);
      auto authenticated = co_await authenticate(*connection_, server_.Node().Password);
      if (!authenticated) co_return Fail(authenticated.error());
      http_.emplace(std::move(*authenticated));
      co_return true;
    }));
  }

  // One request through `connection_` to the local server at `port`: its answer's body, up to `limit` bytes.
  Result<size_t> downloadFrom(const Context& context, uint16_t port, size_t limit) {
    return loop_->Await<size_t>(context, [&]() -> Task<Result<size_t>> {
      auto stream = co_await request(*connection_, port);
      if (!stream) co_return Fail(stream.error());
      co_return co_await download(**stream, limit);
    });
  }

  // `count` requests through `connection_` to the local server at `port`, whose answers nobody reads. The
  // streams must go on the loop.
  std::vector<StreamPtr> requestUnread(uint16_t port, size_t count) {
    std::vector<StreamPtr> streams;
    Must(loop_->Await<bool>(Patiently(), [&]() -> Task<Result<bool>> {
      while (streams.size() < count) {
        auto stream = co_await request(*connection_, port);
        if (!stream) co_return Fail(stream.error());
        streams.push_back(std::move(*stream));
      }
      co_return true;
    }));
    return streams;
  }

  Certificate certificate_;
  NodeServer server_{{.Type = "hysteria2", .Tls = {.Enabled = true, .ServerName = "localhost"}},
                     certificate_};
  std::unique_ptr<Loop> loop_ = Must(Loop::Start());
  std::unique_ptr<Runtime> runtime_;
  std::unique_ptr<QuicConnection> connection_;
  std::optional<Http3Client> http_;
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
      if (const auto ticket = settings.ZeroRtt ? co_await (*connection)->WaitTicket() : Result<>(); !ticket)
        co_return Fail(ticket.error());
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

// Each connection takes the ticket that it resumes with, and keeps the one that it gets in turn; beyond the
// number kept, the oldest goes.
TEST_F(QuicTest, ResumesWithATicketOnceAndForgetsTheOldestFirst) {
  const auto settingsFor = [](std::string name) {
    return QuicSettings{.Tls = {.ServerName = std::move(name), .Insecure = true, .Alpn = {"h3"}},
                        .ZeroRtt = true};
  };
  const auto resumes = [&](std::string name) {
    return Must(loop_->Await<bool>(Patiently(), [&]() -> Task<Result<bool>> {
      auto connection = co_await QuicConnection::Connect(*runtime_, server(), settingsFor(name));
      if (!connection) co_return Fail(connection.error());
      if (const auto ticket = co_await (*connection)->WaitTicket(); !ticket) co_return Fail(ticket.error());
      co_return (*connection)->Resumed();
    }));
  };
  EXPECT_FALSE(resumes("once"));
  const int together = Must(loop_->Await<int>(Patiently(), [&]() -> Task<Result<int>> {
    int resumed = 0;
    int finished = 0;
    Event done;
    TaskGroup connections;
    const auto connect = [&]() -> Task<> {
      auto connection = co_await QuicConnection::Connect(*runtime_, server(), settingsFor("once"));
      if (connection && (*connection)->Resumed()) ++resumed;
      if (++finished == 2) done.Set();
    };
    connections.Spawn(connect());
    connections.Spawn(connect());
    co_await done.Wait();
    co_return resumed;
  }));
  EXPECT_EQ(together, 1);

  // Named against their order, so that the first in the cache's order is the newest.
  constexpr int kKept = 64;
  for (int i = kKept; i >= 0; --i) EXPECT_FALSE(resumes(fmt::format("n{:02}", i)));
  EXPECT_FALSE(resumes(fmt::format("n{:02}", kKept)));
  EXPECT_TRUE(resumes("n01"));
}

// Loading the roots takes tens of milliseconds, which the loop would spend on every connection.
TEST_F(QuicTest, LoadsTheRootsOnceForTheEngine) {
  const TempDir folder;
  const std::string roots = folder.Write("roots.pem", certificate_.Pem());
  const UniqueFd watch(inotify_init1(IN_NONBLOCK));
  ASSERT_GE(inotify_add_watch(watch.Get(), roots.c_str(), IN_OPEN), 0);
  int seen = 0;
  const auto opens = [&] {
    std::array<char, 4096> events;
    for (ssize_t count; (count = ::read(watch.Get(), events.data(), events.size())) > 0;) {
      for (ssize_t at = 0; at < count;
           at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(&events[at])->len)
        ++seen;
    }
    return seen;
  };
  const char* before = std::getenv("SSL_CERT_FILE");
  const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("SSL_CERT_FILE", roots.c_str(), 1);
  const QuicSettings settings{.Tls = {.ServerName = "localhost", .Alpn = {"h3"}}};
  const auto connect = [&] {
    return loop_->Await<bool>(Patiently(), [&]() -> Task<Result<bool>> {
      auto connection = co_await QuicConnection::Connect(*runtime_, server(), settings);
      if (!connection) co_return Fail(connection.error());
      co_return true;
    });
  };
  Must(connect());
  const int first = opens();
  Must(connect());
  Must(connect());
  kept ? ::setenv("SSL_CERT_FILE", kept->c_str(), 1) : ::unsetenv("SSL_CERT_FILE");
  EXPECT_GT(first, 0);
  EXPECT_EQ(opens(), first);
}

// Cancelled downloads leave bytes that nobody reads. Their share of the connection's window comes back, or
// the streams after them would get nothing.
TEST_F(QuicTest, StreamsEndedUnreadGiveTheirShareOfTheConnectionBack) {
  constexpr size_t kConnectionWindow = 4 << 20;
  constexpr size_t kDownload = 1 << 20;
  const TcpServer large([](Socket& client) {
    client.Send(std::string(2 * kDownload, 'x'));
    client.AwaitEnd();
  });
  const UdpForwarder forwarder(server().Port);
  connectThrough(forwarder.Port());
  // Together their windows are larger than the connection's, and none of them is read.
  std::vector<StreamPtr> cancelled = requestUnread(large.Port(), 80);
  ASSERT_TRUE(Eventually([&] { return forwarder.BytesFromServer() >= kConnectionWindow; }));
  loop_->Call([&] {
    // Half are reset first; the others only stop reading as they close.
    for (size_t i = 0; i < cancelled.size(); i += 2) cancelled[i]->Abort();
    cancelled.clear();
  });

  const TcpServer next([](Socket& client) {
    client.Send(std::string(kDownload, 'y'));
    client.AwaitEnd();
  });
  EXPECT_EQ(Must(downloadFrom(Context().WithTimeout(10s), next.Port(), kDownload)), kDownload);
}

// Streams whose readers have stopped each hold up to their own window, which together make the connection's
// first window: a download beside them goes on all the same.
TEST_F(QuicTest, StreamsLeftUnreadHoldBackOnlyThemselves) {
  constexpr size_t kStreamWindow = 64 << 10;
  constexpr size_t kConnectionWindow = 4 << 20;
  constexpr size_t kDownload = 2 << 20;
  const TcpServer large([](Socket& client) {
    client.Send(std::string(kDownload, 'x'));
    client.AwaitEnd();
  });
  const UdpForwarder forwarder(server().Port);
  connectThrough(forwarder.Port());
  std::vector<StreamPtr> unread = requestUnread(large.Port(), kConnectionWindow / kStreamWindow);
  ASSERT_TRUE(Eventually([&] { return forwarder.BytesFromServer() >= kConnectionWindow; }));

  const auto received = downloadFrom(Context().WithTimeout(10s), large.Port(), kDownload);
  loop_->Call([&] { unread.clear(); });
  ASSERT_TRUE(received) << received.error().Message;
  EXPECT_EQ(*received, kDownload);
}

// A download that is dropped while its server keeps sending has the server stop, which ends its stream:
// more are dropped, one after another, than the server lets the connection have open at once, and each is
// served.
TEST_F(QuicTest, DroppedDownloadsEndTheirStreams) {
  constexpr size_t kServersStreams = 100;
  constexpr size_t kRead = 16 << 10;
  const TcpServer pouring([](Socket& client) {
    const std::string block(64 << 10, 'x');
    for (;;) client.Send(block);
  });
  connectThrough(server().Port);
  for (size_t i = 0; i < kServersStreams + 20; ++i) {
    const auto read = downloadFrom(Context().WithTimeout(5s), pouring.Port(), kRead);
    ASSERT_TRUE(read) << i << ": " << read.error().Message;
  }
}

// Downloads dropped while their server keeps sending leave bytes on their way, which arrive for streams that
// nobody reads: their share of the connection's window comes back, or the downloads after them would starve.
TEST_F(QuicTest, BytesArrivingForDroppedStreamsGiveTheirShareBack) {
  constexpr size_t kDropped = 40;
  constexpr size_t kRead = 256 << 10;
  constexpr size_t kAfter = 64 << 20;  // Twice the connection's largest window.
  const TcpServer pouring([](Socket& client) {
    const std::string block(256 << 10, 'x');
    for (;;) client.Send(block);
  });
  const UdpForwarder forwarder(server().Port);
  connectThrough(forwarder.Port());
  for (size_t i = 0; i < kDropped; ++i) {
    const auto read = downloadFrom(Patiently(), pouring.Port(), kRead);
    ASSERT_TRUE(read) << read.error().Message;
  }
  // Far more came than was read.
  EXPECT_GT(forwarder.BytesFromServer(), kDropped * kRead * 23 / 20);

  const auto received = downloadFrom(Context().WithTimeout(20s), pouring.Port(), kAfter);
  ASSERT_TRUE(received) << received.error().Message;
  EXPECT_GE(*received, kAfter);
}

// Once both ends have finished a stream and the server has acknowledged all of it, the library forgets it,
// often before the application has read its last bytes; their share of the window comes back all the same.
TEST_F(QuicTest, StreamsForgottenBeforeTheirLastBytesAreReadGiveTheirShareBack) {
  constexpr size_t kConnectionWindow = 4 << 20;
  constexpr size_t kDownload = 56 << 10;  // Within a stream's first window.
  // It answers once the request has ended, so that the answer ends the stream.
  const TcpServer answering([](Socket& client) {
    client.ReceiveAll();
    client.Send(std::string(kDownload, 'x'));
  });
  const UdpForwarder forwarder(server().Port);
  connectThrough(forwarder.Port());
  size_t downloads = 0;
  Result<size_t> received = 0;
  for (; downloads < 2 * kConnectionWindow / kDownload; ++downloads) {
    const size_t before = forwarder.BytesFromServer();
    StreamPtr stream;
    Must(loop_->Await<bool>(Patiently(), [&]() -> Task<Result<bool>> {
      auto requested = co_await request(*connection_, answering.Port());
      if (!requested) co_return Fail(requested.error());
      stream = std::move(*requested);
      if (auto ended = co_await stream->CloseWrite(); !ended) co_return Fail(ended.error());
      co_return true;
    }));
    // The whole answer is on its way before a byte of it is read.
    const bool sent = Eventually([&] { return forwarder.BytesFromServer() >= before + kDownload; });
    received = loop_->Await<size_t>(Context().WithTimeout(10s),
                                    [&]() -> Task<Result<size_t>> { return download(*stream, kDownload); });
    loop_->Call([&] { stream.reset(); });
    if (!sent || received != kDownload) break;
  }
  EXPECT_EQ(downloads, 2 * kConnectionWindow / kDownload) << (received ? "" : received.error().Message);
}

// A server that takes nothing in leaves what is written to the connection unacknowledged, on as many streams
// as it allows; the connection holds a bounded amount of it, not that of each stream.
TEST_F(QuicTest, WritersWaitWhenTheConnectionHoldsEnoughUnacknowledged) {
  constexpr size_t kConnectionLimit = 16 << 20;
  constexpr size_t kStreamLimit = 2 << 20;
  const NodeServer stalled(server_.Node(), certificate_, NodeServer::Fault::Stall);
  const QuicSettings settings{.Tls = {.ServerName = "localhost", .Alpn = {"h3"}}};
  std::unique_ptr<QuicConnection> connection;
  std::atomic<size_t> accepted = 0;
  std::unique_ptr<TaskGroup> writers;
  const auto write = [&](StreamPtr stream) -> Task<> {
    const std::string piece(256 << 10, 'z');
    while (co_await stream->Write(piece)) accepted += piece.size();
  };
  Must(loop_->Await<bool>(Patiently(), [&]() -> Task<Result<bool>> {
    auto connected = co_await QuicConnection::Connect(
        *runtime_, {*IP::Parse("127.0.0.1"), static_cast<uint16_t>(stalled.Node().ServerPort)}, settings);
    if (!connected) co_return Fail(connected.error());
    connection = std::move(*connected);
    writers = std::make_unique<TaskGroup>();
    for (size_t i = 0; i < 4 * kConnectionLimit / kStreamLimit; ++i) {
      auto stream = co_await request(*connection, 1);
      if (!stream) co_return Fail(stream.error());
      writers->Spawn(write(std::move(*stream)));
    }
    co_return true;
  }));
  ASSERT_TRUE(Eventually([&] { return accepted >= kConnectionLimit; }));
  size_t held = 0;
  loop_->Call([&] {
    held = accepted;
    writers.reset();
    connection.reset();
  });
  // What the server has taken in besides is bounded by its flow-control window.
  EXPECT_LE(held, kConnectionLimit + kStreamLimit);
}

// What a loop holds goes as it ends, a stream or a whole connection among it: the streams and their
// connection find each other whatever else of the loop's has gone before them.
struct KeptToTheEnd {
  std::unique_ptr<Runtime> Engine;
  std::unique_ptr<QuicConnection> Connection;
  StreamPtr Stream;
};

TEST_F(QuicTest, AConnectionAndItsStreamsMayGoWithTheirLoop) {
  const TcpServer echo(TcpServer::Echo);
  // Made first, so that it goes last, after the loop's parts that the streams use.
  loop_->Call([] { Loop::Held<KeptToTheEnd>(); });
  connectThrough(server().Port);
  Must(loop_->Await<bool>(Patiently(), [&]() -> Task<Result<bool>> {
    auto stream = co_await request(*connection_, echo.Port());
    if (!stream) co_return Fail(stream.error());
    KeptToTheEnd& kept = *Loop::Held<KeptToTheEnd>();
    kept.Stream = std::move(*stream);
    http_.reset();
    kept.Connection = std::move(connection_);
    kept.Engine = std::move(runtime_);
    co_return true;
  }));
  loop_->Stop();
}

// A probe that the server answers leaves the connection be. One that it leaves unanswered shows the
// connection dead: it closes as timed out within moments, long before the idle time-out, and what waits on
// it fails then.
TEST_F(QuicTest, AConnectionClosesOnceAProbeGoesUnanswered) {
  const NodeServer patient(server_.Node(), certificate_, NodeServer::Limits{.Idle = 30s});
  const TcpServer echo(TcpServer::Echo);
  connectThrough(patient.Node().ServerPort);
  loop_->Call([&] { connection_->Probe(); });
  // Longer than the least silence that counts.
  std::this_thread::sleep_for(1s);
  bool closed = true;
  loop_->Call([&] { closed = connection_->Closed(); });
  ASSERT_FALSE(closed);

  patient.Pause(true);
  const auto paused = std::chrono::steady_clock::now();
  auto answer = std::async(std::launch::async, [&] { return downloadFrom(Patiently(), echo.Port(), 1); });
  // Probed again and again, as the dials that wait for room on it probe it: what the server sent just before
  // it stopped may answer one probe, never the next.
  const bool noticed = Eventually(
      [&] {
        bool gone = false;
        loop_->Call([&] {
          connection_->Probe();
          gone = connection_->Closed();
        });
        return gone;
      },
      3s);
  const bool failed = !answer.get();
  const Duration waited = std::chrono::steady_clock::now() - paused;
  patient.Pause(false);
  EXPECT_TRUE(noticed);
  EXPECT_TRUE(failed);
  EXPECT_LT(waited, 3s);
  std::optional<Error> reason;
  loop_->Call([&] { reason = connection_->CloseReason(); });
  ASSERT_TRUE(reason);
  EXPECT_EQ(reason->Message, failure::kTimeout);
}

// Streams that grew their windows while they were read fast, one after another over a long path, and whose
// readers then stopped, may each be sent megabytes. Before what they could hold leaves a new stream no
// credit, the connection is crowded, so that a node opens another; once they have gone it is not.
TEST_F(QuicTest, StreamsThatStopAfterReadingFastCrowdTheConnection) {
  constexpr size_t kMostStreams = 16;
  constexpr size_t kRead = 16 << 20;
  const TcpServer pouring([](Socket& client) {
    const std::string block(256 << 10, 'x');
    for (;;) client.Send(block);
  });
  const UdpForwarder forwarder(server().Port, {}, 20ms);
  connectThrough(forwarder.Port());
  const auto crowded = [&] {
    bool is = false;
    loop_->Call([&] { is = connection_->Crowded(); });
    return is;
  };
  std::vector<StreamPtr> stopped;
  const Defer closed([&] { loop_->Call([&] { stopped.clear(); }); });
  // A stream at a time, until the connection is crowded or far beyond what that should take.
  while (!Eventually(crowded, 1s) && stopped.size() < kMostStreams) {
    Must(loop_->Await<bool>(Context().WithTimeout(20s), [&]() -> Task<Result<bool>> {
      auto stream = co_await request(*connection_, pouring.Port());
      if (!stream) co_return Fail(stream.error());
      if (auto read = co_await download(**stream, kRead); !read) co_return Fail(read.error());
      stopped.push_back(std::move(*stream));
      co_return true;
    }));
  }
  EXPECT_TRUE(crowded()) << stopped.size();
  EXPECT_GT(stopped.size(), 1u);
  loop_->Call([&] { stopped.clear(); });
  EXPECT_TRUE(Eventually([&] { return !crowded(); }));
}

}  // namespace
}  // namespace fenwa::proxy
