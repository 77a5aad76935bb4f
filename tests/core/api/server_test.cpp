#include "core/api/server.h"

#include <sys/socket.h>

#include <future>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "base/channel.h"
#include "base/file.h"
#include "support/core/control_client.h"
#include "support/environment.h"
#include "support/expect.h"
#include "support/network.h"

namespace fenwa::api {
namespace {

using namespace fenwa::testing;

class ServerTest : public ::testing::Test, public Responder {
 protected:
  std::optional<Response> RespondAtOnce(const Request& request) override {
    if (request.Path == "/who") return Response{fmt::format("{} {}", request.Peer.Uid, request.Peer.Pid)};
    if (request.Path == "/large") return Response{std::string(8 << 20, 'x')};
    return std::nullopt;
  }

  Response Respond(const Context& ctx, const Request& request) override {
    if (request.Path != "/slow")
      return {
          fmt::format("{} {} {} {}", request.Method, request.Query, request.Language, request.Body.size())};
    ++slow_;
    return {release_.Receive(ctx) ? "released" : "cancelled"};
  }

  void start(ServerOptions options = {.ClientTimeout = 10min}) { server_.emplace(listener_, *this, options); }

  std::future<Reply> beginSlow() {
    const int before = slow_;
    auto reply = std::async(std::launch::async, [this] { return client_.Send("GET", "/slow"); });
    EXPECT_TRUE(Eventually([&] { return slow_ > before; }));
    return reply;
  }

  UniqueFd stall(std::string_view bytes) {
    UniqueFd connection = client_.Connect();
    ::send(connection.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return connection;
  }

  ControlClient as(uid_t uid) {
    std::filesystem::permissions(folder_.Path(), std::filesystem::perms::all);
    return {.Socket = client_.Socket, .User = uid};
  }

  TempDir folder_;
  ControlClient client_{.Socket = folder_ / "socket"};
  Listener listener_ = Must(Listener::Open(client_.Socket, 0666));
  std::atomic<int> slow_ = 0;
  Channel<bool> release_;
  std::optional<Server> server_;
};

TEST_F(ServerTest, PassesRequestsAndAnswersWhole) {
  start();
  EXPECT_EQ(client_.Send("POST", "/a?b=1?c", std::string(4 << 20, ' ')).Body, "POST b=1?c zh-CN 4194304");
  EXPECT_EQ(client_.Send("GET", "/large").Body.size(), 8U << 20);
  EXPECT_EQ(client_.Send("GET", "/who").Body, fmt::format("{} {}", ::getuid(), ::getpid()));
}

TEST_F(ServerTest, RefusesWhatItCannotReadWithAJsonError) {
  start();
  const std::string megabyte = "100000\r\n" + std::string(1 << 20, 'x') + "\r\n";
  const std::pair<std::string, int> cases[] = {
      {"\x16\x03\x01 nonsense\r\n\r\n", 400},
      {"POST /a HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
      {"GET /a HTTP/1.1\r\nX: " + std::string(1 << 20, 'x'), 400},
      {"POST /a HTTP/1.1\r\nContent-Length: 4194305\r\n\r\n" + std::string(4194305, 'x'), 413},
      {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + megabyte + megabyte + megabyte + megabyte +
           megabyte,
       413},
  };
  for (const auto& [bytes, status] : cases) {
    const Reply reply = client_.SendBytes(bytes);
    ASSERT_EQ(reply.Status, status) << bytes.substr(0, 50);
    EXPECT_NE(reply.At("error"), "(absent)");
  }
}

TEST_F(ServerTest, NoClientDelaysAnother) {
  start({.ClientTimeout = 10min, .MaxWaiting = 8});
  auto slow = beginSlow();
  std::vector<UniqueFd> stalled;
  for (int i = 0; i < 100; ++i) stalled.push_back(stall("POST /a HTTP/1.1\r\nContent-Length: 9\r\n\r\nhalf"));
  const UniqueFd neverReads = stall("GET /large HTTP/1.1\r\n\r\n");

  EXPECT_EQ(client_.Send("GET", "/a").Status, 200);
  EXPECT_EQ(ReadReply(stalled.front()).Status, 0) << "the flood displaces its own oldest connections";
  release_.Send(true);
  EXPECT_EQ(slow.get().Body, "released") << "but never one that waits for its answer";
}

TEST_F(ServerTest, AStalledClientTimesOutButASlowAnswerDoesNot) {
  start({.ClientTimeout = 2s});
  auto slow = beginSlow();
  EXPECT_EQ(ReadReply(stall("GET /a HTT")).Status, 0);
  release_.Send(true);
  EXPECT_EQ(slow.get().Body, "released");
}

TEST_F(ServerTest, OneUserCannotTakeEveryThread) {
  SKIP_UNLESS(RequireRoot());
  start({.MaxRunning = 1});
  auto slow = beginSlow();
  EXPECT_EQ(client_.Send("GET", "/a").Status, 503);
  EXPECT_EQ(client_.Send("GET", "/who").Status, 200);
  EXPECT_EQ(as(4001).Send("GET", "/a").Status, 200);
  release_.Send(true);
  slow.get();
  EXPECT_EQ(client_.Send("GET", "/a").Status, 200);
}

TEST_F(ServerTest, WithAnOwnerOnlyThatUserAndRootAreServed) {
  SKIP_UNLESS(RequireRoot());
  start({.Owner = 4001});
  EXPECT_THAT(as(4001).Send("GET", "/who").Body, ::testing::StartsWith("4001 "));
  EXPECT_THAT(client_.Send("GET", "/who").Body, ::testing::StartsWith("0 "));
  EXPECT_TRUE(as(4002).Connect()) << "the file's mode lets the stranger in";
  EXPECT_EQ(as(4002).Send("GET", "/who").Status, 0);
}

TEST_F(ServerTest, StoppingCancelsRequestsAndStillAnswersThem) {
  start();
  const UniqueFd idle = stall("GET");
  auto slow = beginSlow();
  server_.reset();
  EXPECT_EQ(slow.get().Body, "cancelled");
}

}  // namespace
}  // namespace fenwa::api
