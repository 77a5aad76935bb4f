#include "proxy/async/descriptor.h"

#include <malloc.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "proxy/async/loop.h"
#include "proxy/async/race.h"
#include "proxy/async/task_group.h"
#include "proxy/transport/socket.h"
#include "support/expect.h"
#include "support/network.h"

namespace fenwa::proxy {
namespace {

using testing::Must;

// The loop is told of readiness once, when it comes: these are the readers that stop before a call would
// block, and would wait for ever for a second notice.
class Readiness : public ::testing::Test {
 protected:
  template <class T>
  Result<T> run(const std::function<Task<Result<T>>()>& start) {
    return loop_->Await<T>(Context().WithTimeout(10s), start);
  }

  // What has come on `moving`, read on `loop` once it is readable there, after an `Adopt` when `adopt`; it
  // ends there too, on the loop that watches it.
  static Result<std::string> readOn(Loop& loop, std::optional<Descriptor>& moving, bool adopt) {
    return loop.Await<std::string>(Context().WithTimeout(5s), [&]() -> Task<Result<std::string>> {
      if (adopt) {
        if (const auto adopted = moving->Adopt(); !adopted) co_return Fail(adopted.error());
      }
      co_await moving->Readable();
      std::string bytes(8, '\0');
      const ssize_t count = ::recv(moving->Get(), bytes.data(), bytes.size(), 0);
      moving.reset();
      if (count < 0) co_return SocketError();
      bytes.resize(count);
      co_return bytes;
    });
  }

  // A connected pair: the first end for the loop, the second for the test.
  static std::pair<UniqueFd, UniqueFd> pair() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
      throw std::runtime_error("socketpair");
    PrepareSocket(ends[0]);
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
  }

  // A connected pair over TCP, whose reads the system can hold back until enough bytes have arrived.
  static std::pair<UniqueFd, UniqueFd> tcpPair() {
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {.s_addr = htonl(INADDR_LOOPBACK)}};
    socklen_t size = sizeof address;
    const auto any = reinterpret_cast<sockaddr*>(&address);
    UniqueFd theirs(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::bind(listener.Get(), any, size) != 0 || ::listen(listener.Get(), 1) != 0 ||
        ::getsockname(listener.Get(), any, &size) != 0 || ::connect(theirs.Get(), any, size) != 0)
      throw std::runtime_error("loopback TCP");
    UniqueFd ours(::accept4(listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    return {std::move(ours), std::move(theirs)};
  }

  // All that the stream gives until it ends or has given `count` bytes.
  Result<std::string> readAll(UniqueFd ours, size_t count) {
    return run<std::string>([&]() -> Task<Result<std::string>> {
      auto watched = Descriptor::Watch(std::move(ours));
      if (!watched) co_return Fail(watched.error());
      const StreamPtr stream = NewSocketStream(std::move(*watched));
      std::string all;
      while (all.size() < count) {
        auto bytes = co_await stream->Read();
        if (!bytes) co_return Fail(bytes.error());
        if (bytes->Empty()) break;
        all += bytes->View();
      }
      co_return all;
    });
  }

  std::unique_ptr<Loop> loop_ = Must(Loop::Start());
};

TEST_F(Readiness, AStreamReadsAWholeBurstThatHasNoSequel) {
  auto [ours, theirs] = pair();
  // More than the reads that a stream makes in one turn, all there before the first read, with no more to
  // come.
  const std::string burst(Buffer::kReadSize * 9 + 100, 'x');
  SKIP_UNLESS(testing::SendAtOnce(theirs.Get(), burst));
  EXPECT_EQ(Must(readAll(std::move(ours), burst.size())).size(), burst.size());
}

TEST_F(Readiness, TheEndThatCameWithTheLastBytesIsSeen) {
  auto [ours, theirs] = pair();
  ASSERT_EQ(::send(theirs.Get(), "last words", 10, 0), 10);
  ::shutdown(theirs.Get(), SHUT_WR);
  EXPECT_EQ(Must(readAll(std::move(ours), SIZE_MAX)), "last words");
}

TEST_F(Readiness, DatagramsThatWaitedBeforeTheFirstReceiveAllArrive) {
  const UniqueFd sender(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  const auto received = run<std::string>([&]() -> Task<Result<std::string>> {
    auto socket = UdpSocket::Bind(Endpoint{*IP::Parse("127.0.0.1"), 0});
    if (!socket) co_return Fail(socket.error());
    const sockaddr_in to{.sin_family = AF_INET,
                         .sin_port = htons(socket->Local().Port),
                         .sin_addr = {.s_addr = htonl(INADDR_LOOPBACK)}};
    for (const char* datagram : {"one", "two", "three"}) {
      ::sendto(sender.Get(), datagram, std::strlen(datagram), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to);
    }
    std::string all;
    for (int i = 0; i < 3; ++i) {
      const auto datagram = co_await socket->Receive();
      if (!datagram) co_return Fail(datagram.error());
      all += std::string(datagram->Payload.View()) + " ";
    }
    co_return all;
  });
  EXPECT_EQ(Must(received), "one two three ");
}

// Every idle flow and the DNS server wait on a datagram socket, so a wait must not hold a whole read's
// buffer. The sanitizers keep a heap of their own, which the allocator's figures do not show.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST_F(Readiness, ADatagramSocketThatWaitsHoldsNoBuffer) {
  constexpr int kWaiting = 32;
  const auto heapInUse = [] {
    const struct mallinfo2 heap = ::mallinfo2();
    return static_cast<long>(heap.uordblks + heap.hblkhd);
  };
  const auto grown = run<long>([&]() -> Task<Result<long>> {
    std::vector<UdpSocket> sockets;
    for (int i = 0; i < kWaiting; ++i) {
      auto socket = UdpSocket::Bind(Endpoint{*IP::Parse("127.0.0.1"), 0});
      if (!socket) co_return Fail(socket.error());
      sockets.push_back(std::move(*socket));
    }
    const long before = heapInUse();
    TaskGroup waits;
    for (UdpSocket& socket : sockets) {
      waits.Spawn([](UdpSocket& waiting) -> Task<> { (void)co_await waiting.Receive(); }(socket));
    }
    co_await Sleep(50ms);  // Each wait has begun by now.
    co_return heapInUse() - before;
  });
  // The thread's pool keeps the block of the reads that found nothing; each wait would have held one more.
  EXPECT_LT(Must(grown), static_cast<long>(Buffer::kReadSize) * 4);
}
#endif

// A datagram socket's error, such as a closed port's answer, is one event, not the end of the socket: once it
// has been read, a wait waits for the next datagram.
TEST_F(Readiness, ADatagramSocketsErrorPassesOnceItIsRead) {
  const auto woken = run<int>([&]() -> Task<Result<int>> {
    UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const uint16_t closed = testing::FreePort();
    const sockaddr_in to{
        .sin_family = AF_INET, .sin_port = htons(closed), .sin_addr = {.s_addr = htonl(INADDR_LOOPBACK)}};
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
      co_return Fail("connect");
    auto watched = Descriptor::Watch(std::move(fd));
    if (!watched) co_return Fail(watched.error());
    ::send(watched->Get(), "anyone?", 7, 0);
    char room[16];
    do {
      co_await watched->Readable();
    } while (::recv(watched->Get(), room, sizeof room, 0) >= 0 || errno != ECONNREFUSED);
    // Nothing more comes: the wait must last until the time is up, however often it is asked.
    int wakes = 0;
    const auto waiting = [&]() -> Task<Result<>> {
      for (;;) {
        co_await watched->Readable();
        ++wakes;
        (void)::recv(watched->Get(), room, sizeof room, 0);
      }
    };
    const auto quiet = []() -> Task<Result<>> {
      co_await Sleep(100ms);
      co_return Result<>();
    };
    (void)co_await Race(waiting(), quiet());
    co_return wakes;
  });
  EXPECT_LE(Must(woken), 1);
}

// A connection that lets datagrams gather holds back the loop's notices of them meanwhile: none may wake the
// loop, and once reading is let go, the notice of what came must not be lost.
TEST_F(Readiness, HeldReadingWakesTheLoopOnceForAllThatCame) {
  constexpr int kDatagrams = 40;
  const auto result = run<std::pair<long, int>>([&]() -> Task<Result<std::pair<long, int>>> {
    const auto bound = [](int fd) {
      sockaddr_in address{
          .sin_family = AF_INET, .sin_port = 0, .sin_addr = {.s_addr = htonl(INADDR_LOOPBACK)}};
      socklen_t size = sizeof address;
      ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
      return address;
    };
    UniqueFd ours(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const UniqueFd theirs(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const sockaddr_in to = bound(ours.Get());
    auto watched = Descriptor::Watch(std::move(ours));
    if (!watched) co_return Fail(watched.error());
    const auto switches = [] {
      rusage usage{};
      ::getrusage(RUSAGE_THREAD, &usage);
      return usage.ru_nvcsw;
    };
    if (auto held = watched->HoldReading(true); !held) co_return Fail(held.error());
    const long before = switches();
    std::thread sender([&] {
      for (int i = 0; i < kDatagrams; ++i) {
        ::sendto(theirs.Get(), "x", 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        std::this_thread::sleep_for(1ms);
      }
    });
    co_await Sleep(kDatagrams * 2ms);
    sender.join();
    const long woken = switches() - before;
    if (auto let = watched->HoldReading(false); !let) co_return Fail(let.error());
    co_await watched->Readable();
    int received = 0;
    char byte = 0;
    while (::recv(watched->Get(), &byte, 1, 0) == 1) ++received;
    co_return std::pair{woken, received};
  });
  const auto [woken, received] = Must(result);
  EXPECT_EQ(received, kDatagrams);
  EXPECT_LE(woken, 5);
}

// A bulk transfer has the system hold back its notice until a whole read has arrived. The tail of a burst,
// which is less, must still come at once, and a stream that has gone quiet must leave the loop asleep.
TEST_F(Readiness, ABulkStreamGivesTheTailOfABurstAndThenSleeps) {
  auto [ours, theirs] = tcpPair();
  const std::string bulk(4 << 20, 'b');
  std::atomic<bool> bulkRead = false;
  std::thread sender([&, theirs = theirs.Get()] {
    ::send(theirs, bulk.data(), bulk.size(), MSG_NOSIGNAL);
    bulkRead.wait(false);
    ::send(theirs, "tail", 4, MSG_NOSIGNAL);
  });
  const auto wakes = run<long>([&]() -> Task<Result<long>> {
    auto watched = Descriptor::Watch(std::move(ours));
    if (!watched) co_return Fail(watched.error());
    const StreamPtr stream = NewSocketStream(std::move(*watched));
    std::string all;
    while (!all.ends_with("tail")) {
      auto bytes = co_await stream->Read();
      if (!bytes || bytes->Empty()) co_return Fail("cut short");
      all += bytes->View();
      if (all.size() == bulk.size()) {
        bulkRead = true;
        bulkRead.notify_one();
      }
    }
    if (all.size() != bulk.size() + 4) co_return Fail("lost bytes");
    // The loop's thread gives up the processor each time it waits for the system.
    const auto switches = [] {
      rusage usage{};
      ::getrusage(RUSAGE_THREAD, &usage);
      return usage.ru_nvcsw;
    };
    const long before = switches();
    (void)co_await Race([&]() -> Task<> { (void)co_await stream->Read(); }(),
                        []() -> Task<> { co_await Sleep(100ms); }());
    co_return switches() - before;
  });
  bulkRead = true;
  bulkRead.notify_one();
  sender.join();
  EXPECT_LE(Must(wakes), 5);
}

// The loop's sleepers share one alarm, which moves only for an earlier sleeper or once it has rung. A sleep
// must end on time after the loop has waited with a later sleeper ahead, and after one that has gone since.
TEST_F(Readiness, SleepsEndOnTimeWhicheverSleeperTheAlarmWasSetFor) {
  auto [ours, theirs] = pair();
  const auto slept = run<std::vector<Duration>>([&]() -> Task<Result<std::vector<Duration>>> {
    auto watched = Descriptor::Watch(std::move(ours));
    if (!watched) co_return Fail(watched.error());
    // Lets the loop wait once with only that sleeper ahead, which is gone by the end.
    const auto waitWith = [&](Duration ahead) -> Task<Result<>> {
      const auto sleeper = [&]() -> Task<Result<>> {
        co_await Sleep(ahead);
        co_return Result<>();
      };
      const auto woken = [&]() -> Task<Result<>> {
        (void)::send(theirs.Get(), "x", 1, 0);
        co_await watched->Readable();
        char byte;
        (void)::recv(watched->Get(), &byte, 1, 0);
        co_return Result<>();
      };
      co_return co_await Race(sleeper(), woken());
    };
    std::vector<Duration> spans;
    for (const auto& [ahead, span] :
         {std::pair{Duration(1h), Duration(30ms)}, std::pair{Duration(20ms), Duration(80ms)}}) {
      (void)co_await waitWith(ahead);
      const Instant start = std::chrono::steady_clock::now();
      co_await Sleep(span);
      spans.push_back(std::chrono::steady_clock::now() - start);
    }
    co_return spans;
  });
  // A sleep that the alarm missed ends only when something else wakes the loop, if ever: a late one is that.
  const auto spans = Must(slept);
  EXPECT_GE(spans.at(0), 30ms);
  EXPECT_LT(spans.at(0), 3s);
  EXPECT_GE(spans.at(1), 80ms);
  EXPECT_LT(spans.at(1), 3s);
}

// A descriptor that moves to another loop brings its readiness along: what the first loop had heard of
// already, and what came while no loop watched it.
TEST_F(Readiness, ADescriptorHandedToAnotherLoopMissesNothingOnTheWay) {
  auto [ours, theirs] = pair();
  ASSERT_EQ(::send(theirs.Get(), "a", 1, 0), 1);
  std::optional<Descriptor> moving;
  const auto released = run<bool>([&]() -> Task<Result<bool>> {
    auto watched = Descriptor::Watch(std::move(ours));
    if (!watched) co_return Fail(watched.error());
    moving.emplace(std::move(*watched));
    co_await moving->Readable();
    moving->Release();
    co_return true;
  });
  ASSERT_TRUE(released) << released.error().Message;
  ASSERT_EQ(::send(theirs.Get(), "b", 1, 0), 1);

  const auto other = Must(Loop::Start());
  const auto read = readOn(*other, moving, true);
  ASSERT_TRUE(read) << read.error().Message;
  EXPECT_EQ(*read, "ab");
}

// One that no loop watches, because it was released or never watched, is watched by the loop that first
// waits on it, and a loop that only passes it on, releasing it again, costs nothing.
TEST_F(Readiness, ADescriptorThatNoLoopWatchesIsWatchedByTheFirstToWaitOnIt) {
  const auto other = Must(Loop::Start());
  for (const bool watchedFirst : {true, false}) {
    auto [ours, theirs] = pair();
    std::optional<Descriptor> moving;
    const auto passed = run<bool>([&]() -> Task<Result<bool>> {
      if (watchedFirst) {
        auto watched = Descriptor::Watch(std::move(ours));
        if (!watched) co_return Fail(watched.error());
        moving.emplace(std::move(*watched));
        moving->Release();
      } else {
        moving.emplace(Descriptor::Unwatched(std::move(ours)));
      }
      moving->Release();
      co_return true;
    });
    ASSERT_TRUE(passed) << passed.error().Message;
    ASSERT_EQ(::send(theirs.Get(), "a", 1, 0), 1);
    const auto read = readOn(*other, moving, false);
    ASSERT_TRUE(read) << read.error().Message;
    EXPECT_EQ(*read, "a") << watchedFirst;
  }
}

// A reader that takes its turns by the descriptor's rule gets all that is there without a second notice, a
// byte at a time, and then waits: the turns after a drained read never spin.
TEST_F(Readiness, ReadTurnsTakeAllThatIsThereAndThenWait) {
  auto [ours, theirs] = pair();
  ASSERT_EQ(::send(theirs.Get(), "abcdef", 6, 0), 6);
  const auto result = run<std::pair<std::string, int>>([&]() -> Task<Result<std::pair<std::string, int>>> {
    auto watched = Descriptor::Watch(std::move(ours));
    if (!watched) co_return Fail(watched.error());
    std::string all;
    int emptyTurns = 0;
    const auto reading = [&]() -> Task<Result<>> {
      for (;;) {
        co_await watched->ReadTurn();
        char byte = 0;
        const ssize_t count = ::recv(watched->Get(), &byte, 1, 0);
        if (count == 1) {
          all += byte;
          watched->Drained(false);  // As much as it asked: there may be more.
        } else {
          ++emptyTurns;
          watched->Drained(count < 0 && errno == EAGAIN);
        }
      }
    };
    const auto quiet = []() -> Task<Result<>> {
      co_await Sleep(100ms);
      co_return Result<>();
    };
    (void)co_await Race(reading(), quiet());
    co_return std::pair{all, emptyTurns};
  });
  const auto [all, emptyTurns] = Must(result);
  EXPECT_EQ(all, "abcdef");
  EXPECT_LE(emptyTurns, 2);
}

// What the loop must still do while it waits for the system with nothing due.
TEST_F(Readiness, AnIdleLoopAnswersAndStops) {
  for (int round = 0; round < 100; ++round) EXPECT_TRUE(loop_->Call([] {}));
  loop_->Stop();
  EXPECT_FALSE(loop_->Call([] {}));
}

}  // namespace
}  // namespace fenwa::proxy
