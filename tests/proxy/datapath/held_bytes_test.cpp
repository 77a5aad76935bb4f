#include <sys/socket.h>

#include <fmt/format.h>

#include "base/channel.h"
#include "proxy/async/loop.h"
#include "proxy/transport/bulk_run.h"
#include "proxy/transport/socket.h"
#include "running_proxy.h"

// What the proxy holds of the bytes on their way: a download whose application does not read must leave
// them in the system's buffers, not in the proxy's.
namespace fenwa::proxy {
namespace {

// A block of a small read, with what the protocols add to it.
constexpr size_t kSmallBlock = Buffer::kSmallRead + 32 * 1024;

TEST(HeldBytes, AStreamReadsSmallUntilItShowsItselfBulkAndNoMoreThanItsWriterPasses) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  PrepareSocket(ends[0]);
  UniqueFd ours(ends[0]);
  const UniqueFd theirs(ends[1]);
  // All of it there before the first read, so that each read could take as much as it asks for.
  SKIP_UNLESS(SendAtOnce(theirs.Get(), std::string(4 << 20, 'x')));

  struct Sizes {
    size_t First = 0, Bulk = 0, Behind = 0;
  };
  const auto loop = Must(Loop::Start());
  const auto sizes = Must(loop->Await<Sizes>(Context().WithTimeout(10s), [&]() -> Task<Result<Sizes>> {
    auto watched = Descriptor::Watch(std::move(ours));
    if (!watched) co_return Fail(watched.error());
    const StreamPtr stream = NewSocketStream(std::move(*watched));
    const auto read = [&](size_t most) -> Task<Result<size_t>> {
      const auto bytes = co_await stream->Read(most);
      if (!bytes) co_return Fail(bytes.error());
      co_return bytes->Size();
    };
    Sizes seen;
    auto first = co_await read(Buffer::kReadSize);
    if (!first) co_return Fail(first.error());
    seen.First = *first;
    for (size_t total = seen.First; total <= BulkRun::kRun;) {
      const auto more = co_await read(Buffer::kReadSize);
      if (!more) co_return Fail(more.error());
      total += *more;
    }
    auto bulk = co_await read(Buffer::kReadSize);
    auto behind = co_await read(0);
    if (!bulk || !behind) co_return Fail("a read failed");
    seen.Bulk = *bulk;
    seen.Behind = *behind;
    co_return seen;
  }));
  EXPECT_EQ(sizes.First, Buffer::kSmallRead);
  EXPECT_EQ(sizes.Bulk, Buffer::kReadSize);
  EXPECT_EQ(sizes.Behind, Buffer::kSmallRead);
}

// Answers a plain GET with more than any test reads, until the proxy stops taking it: then it says so, and
// holds the connection open until the test ends.
class EndlessOrigin {
 public:
  EndlessOrigin()
      : server_([this](Socket& client) {
          client.ReceiveThrough("\r\n\r\n");
          client.Send("HTTP/1.1 200 OK\r\nContent-Length: 1099511627776\r\n\r\n");
          client.Pour(2s);  // Until the socket has stayed full for a while.
          stalled_.Send(true);
          (void)done_.Receive(Context().WithTimeout(60s));
        }) {}
  ~EndlessOrigin() { done_.Send(true); }

  uint16_t Port() const { return server_.Port(); }
  // Once the proxy has stopped reading.
  bool Stalled() { return stalled_.Receive(Patiently()).value_or(false); }

 private:
  Channel<bool> stalled_;
  Channel<bool> done_;
  TcpServer server_;
};

TEST(HeldBytes, APlainGetWhoseClientDoesNotReadHoldsNoMoreThanTwoSmallReads) {
  RunningProxy proxy;
  EndlessOrigin origin;
  const size_t before = Buffer::Held();
  Socket client = Socket::Tcp(proxy.Port());
  client.Send(
      fmt::format("GET http://127.0.0.1:{0}/ HTTP/1.1\r\nHost: 127.0.0.1:{0}\r\n\r\n", origin.Port()));
  ASSERT_TRUE(origin.Stalled());
  // One read waits to be written to the client, and the next one waits to be passed on to it.
  EXPECT_LE(Buffer::Held() - before, 2 * kSmallBlock);
}

}  // namespace
}  // namespace fenwa::proxy
