/*
 * Tests the HTTP exchange over Unix sockets: choosing a socket, sending, waiting, and parsing the
 * answer. Most tests go through the client of the shared fixture, with the fake core answering,
 * holding or closing its socket; others build a Transport with its own path list and a 20 ms
 * limit. Socket paths are tried in order, which several tests rely on. Beside the failure shown to
 * the user, many check the last log line, which carries the technical reason.
 */
#include "desktop/client/transport.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "base/unique_fd.h"
#include "client_test.h"
#include "support/child_process.h"
#include "support/network.h"

namespace fenwa::desktop {
namespace {

using namespace protocol;
using testing::FakeCore;
using TransportTest = ClientTest;

TEST_F(TransportTest, SendsTheFixedHeadInTheUsersLanguage) {
  L::apply("ja");
  answerOf(client.logout());
  EXPECT_EQ(
      core.Calls(kLogout).at(0).Head,
      "POST /v1/logout HTTP/1.1\r\nHost: core\r\nConnection: close\r\nContent-Type: application/json\r\n"
      "Content-Language: ja-JP\r\nContent-Length: 0");
  // A successful call leaves nothing in the log.
  EXPECT_EQ(GuiLog::tail(1), "");
}

TEST_F(TransportTest, CarriesMoreThanASocketBufferEachWay) {
  // Three million bytes do not fit a socket buffer at once, so both sides must go on after partial
  // reads and writes.
  const QString large(3'000'000, 'x');
  core.Answer(kLogsExport, large.toUtf8());
  answerOf(client.replyTicket(1, large));
  EXPECT_TRUE(core.LastBody(kTicketsReply)["message"] == large);
  EXPECT_TRUE(answerOf(client.exportLogs()) == large);
}

TEST_F(TransportTest, AnAbsentCoreIsLoggedWithTheFirstSocketsReasonAndWithoutTheQuery) {
  core.StopListening();
  // The order number travels in the query, so the log line names just the method and path.
  EXPECT_EQ(failureOf(client.order("secret")), "unreachable|无法连接核心，请重新打开程序");
  EXPECT_EQ(lastLogLine(), "连不上核心服务（GET /v1/orders/detail）：socket 不存在（服务没在运行）");

  // A path of 200 characters exceeds the 108 bytes of sun_path on Linux. The second path fails as
  // well, yet the log gives the first one's reason.
  CoreClient overlong({path(std::string(200, 'x')), core.SocketPath()});
  failureOf(overlong.hello());
  EXPECT_TRUE(lastLogLine().endsWith(QString("（错误号 %1）").arg(ENAMETOOLONG)));
}

TEST_F(TransportTest, NothingIsSentToASocketHeldByAnotherUser) {
  SKIP_UNLESS(testing::RequireRoot());
  // The child runs under another user id and needs write access to the folder to bind its socket
  // there.
  std::filesystem::permissions(folder.Path(), std::filesystem::perms::all);
  testing::ChildProcess impostor(
      {"/usr/bin/python3", "-uc",
       "import socket, sys\n"
       "s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(); print('ready')\n"
       "print('received', s.accept()[0].recv(4096))",
       path("service.sock").toStdString()},
      {.User = 65534});
  // Logging in before the child listens would pass over its socket without testing the owner
  // check.
  ASSERT_TRUE(testing::SettleUntil([&] { return impostor.Output().contains("ready"); }));

  answerOf(client.login("ada@example.com", "hunter22"));
  EXPECT_EQ(core.Count(kLogin), 1);
  impostor.Wait();
  // The empty read shows that the client connected and closed without sending a byte, then went on
  // to the next socket.
  EXPECT_EQ(impostor.Output(), "ready\nreceived b''\n");
}

TEST_F(TransportTest, ASilentCoreEndsInATimeOutWhetherOrNotTheCallBlocks) {
  core.Hold(kStatus);
  Transport transport({core.SocketPath()});
  // The kind is empty here, not "unreachable", because the request was delivered. The log counts
  // whole seconds, so 20 ms reads as 0.
  EXPECT_EQ(failureOf(transport.request({"GET", "/v1/status"}, 20ms)), "|核心没有响应，请稍后再试");
  EXPECT_EQ(lastLogLine(), "核心服务没有回复（GET /v1/status，等了 0 秒）");
  EXPECT_THROW(transport.requestBlocking({"GET", "/v1/status"}, 20ms), CoreError);
}

TEST_F(TransportTest, ACoreThatTakesInNoneOfTheRequestIsUnreachableRatherThanSilent) {
  // It accepts connections but never reads them, so a request larger than the socket's buffer stalls.
  const QByteArray deaf = path("deaf.sock").toUtf8();
  // Nothing calls accept: the kernel completes connections from the backlog, and the send stalls
  // once the buffers are full. This gives EAGAIN while sending.
  const UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
  std::ranges::copy(deaf, address.sun_path);
  ASSERT_EQ(::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener.Get(), 4), 0);

  Transport transport({deaf});
  const HttpRequest large{"POST", "/v1/tickets/reply", QByteArray(3'000'000, 'x')};
  EXPECT_EQ(failureOf(transport.request(large, 20ms)), "unreachable|无法连接核心，请重新打开程序");
  EXPECT_EQ(lastLogLine(),
            "与核心服务的通信中断（POST /v1/tickets/reply，发送时）：" + GuiLog::errnoText(EAGAIN));
  try {
    transport.requestBlocking(large, 20ms);
    ADD_FAILURE() << "the blocking call ended without a failure";
  } catch (const CoreError& failure) {
    EXPECT_EQ(failure.kind, "unreachable");
  }
}

// Dropping settles the caller's future without waiting for the core, but does not withdraw the
// request.
TEST_F(TransportTest, ADroppedCallEndsAtOnceAndStillReachesTheCore) {
  auto call = client.closeTicket(7);
  client.dropAnswers();
  EXPECT_TRUE(call.isReady());
  EXPECT_THROW(answerOf(std::move(call)), Dropped);
  EXPECT_EQ(core.Count(kTicketsClose), 1);
}

TEST_F(TransportTest, EveryBrokenOrRefusingAnswerIsAFailure) {
  L::apply("en");
  // The value is spelt "Chunked" because the transfer coding is matched without regard to case.
  const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n";
  // A body longer than its Content-Length is taken whole, since "{" alone would not parse; a
  // shorter one fails. The chunk size 7fffffffffffffff is the largest signed 64-bit value, so
  // adding it to an offset would overflow. An unreadable status line counts as status 0. If
  // "error" is not a string, "kind" is discarded with it.
  const std::pair<QByteArray, const char*> cases[] = {
      {chunked + "1;note=x\r\n{\r\n1\r\n}\r\n0\r\n\r\n", "(no failure)"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n{}", "(no failure)"},
      {chunked + "2\r\n{}\r\n", "|bad response from core"},
      {chunked + "2\r\n{}\r\n7fffffffffffffff\r\nx", "|bad response from core"},
      {chunked + "2\r\n{}\r\nzz\r\n", "|bad response from core"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n{}", "|bad response from core"},
      {"", "|bad response from core"},
      {"HTTP/1.1 200 OK\r\n", "|bad response from core"},
      {FakeCore::Ok(""), "|bad answer from core (/v1/logout)"},
      {"nonsense\r\n\r\n{}", "|core returned 0"},
      {"HTTP/1.1 204 No Content\r\n\r\n", "|core returned 204"},
      {"HTTP/1.1 422 X\r\n\r\n{\"kind\": \"busy\"}", "busy|core returned 422"},
      {"HTTP/1.1 422 X\r\n\r\n{\"kind\": \"busy\", \"error\": 1}", "|core returned 422"},
      {FakeCore::Refusal("3 个节点", "auth"), "auth|3 nodes"},
  };
  for (const auto& [bytes, failure] : cases) {
    core.On(kLogout, [answer = bytes](auto&) { return answer; });
    EXPECT_EQ(failureOf(client.logout()), failure) << bytes.toStdString();
  }
}

}  // namespace
}  // namespace fenwa::desktop
