/*
 * Provides both ends of the measured traffic. The origin's threads look at a request's first byte:
 * "\1" or the "G" of a GET turns the connection into an endless download, and any other byte is
 * sent back, after which the connection can ask again. The client functions reach the origin
 * through a caller's Connect, so the same load runs with or without a proxy, and they count bytes,
 * answers or time.
 */
#include "proxy/load.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <thread>

#include <fmt/format.h>

#include "support/expect.h"
#include "support/figure.h"

namespace fenwa::bench {
namespace {

using testing::Socket;

// Requests. Each but the first is answered with itself; an HTTP GET is answered as a download is.
constexpr std::string_view kDownload = "\1";
constexpr std::string_view kPing = "\2";

constexpr size_t kBlock = 256 * 1024;
constexpr int kOriginThreads = 4;

// Takes over the descriptor and closes it at the end. On Linux an accepted socket does not inherit
// the listener's non-blocking mode, so send waits here for as long as the reader stalls.
void pour(int client, bool http) {
  if (http) {
    // The rest of the request's head, then an answer longer than any download.
    std::string head;
    // The "G" was already read by serve. Reading stops at the blank line, or when the client goes
    // away.
    for (char byte = 0; !head.ends_with("\r\n\r\n") && ::recv(client, &byte, 1, 0) == 1;) head += byte;
    // The length is 2^40 bytes, 1 TiB.
    constexpr std::string_view kAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 1099511627776\r\n\r\n";
    ::send(client, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL);
  }
  // A download normally ends with the client closing. MSG_NOSIGNAL makes send fail then, where
  // SIGPIPE would end the whole origin.
  const std::string block(kBlock, 'x');
  while (::send(client, block.data(), block.size(), MSG_NOSIGNAL) > 0) continue;
  ::close(client);
}

// Leaves the connection open, so that it can be asked again later. A send or receive that throws
// counts as no answer.
bool answers(Socket& socket) {
  try {
    socket.Send(kPing);
    return socket.Receive(1) == kPing;
  } catch (const std::runtime_error&) {
    return false;
  }
}

// One thread's connections. Each thread is told of new ones alone, and may find them taken by another.
void serve(int listener) {
  const UniqueFd poller(::epoll_create1(0));
  const auto watch = [&](int socket, uint32_t events) {
    epoll_event wanted{.events = events, .data = {.fd = socket}};
    ::epoll_ctl(poller.Get(), EPOLL_CTL_ADD, socket, &wanted);
  };
  // Without EPOLLEXCLUSIVE each new connection would wake all the threads. More than one may still
  // wake, and those that come late get -1 from accept and go on.
  watch(listener, EPOLLIN | EPOLLEXCLUSIVE);
  Tasks downloads;
  for (epoll_event ready;;) {
    // A wait that a signal interrupts is simply repeated.
    if (::epoll_wait(poller.Get(), &ready, 1, -1) != 1) continue;
    const int socket = ready.data.fd;
    char request = 0;
    if (socket == listener) {
      if (const int client = ::accept(socket, nullptr, nullptr); client >= 0) watch(client, EPOLLIN);
    } else if (::recv(socket, &request, 1, 0) != 1) {
      ::close(socket);
    } else if (request == kDownload[0] || request == 'G') {
      ::epoll_ctl(poller.Get(), EPOLL_CTL_DEL, socket, nullptr);
      // The socket was taken out of the poller first, or this loop would compete with pour for the
      // rest of a GET's head. It needs a task of its own, since pour blocks and would hold up this
      // thread's other connections.
      downloads.Go([socket, request](const Context&) { pour(socket, request == 'G'); });
    } else {
      ::send(socket, &request, 1, MSG_NOSIGNAL);
    }
  }
}

}  // namespace

void RunOrigin(std::string_view address, uint16_t port, int sendBuffer) {
  const UniqueFd listener = testing::BoundSocket(SOCK_STREAM, address, port);
  // Accepted connections take it from the listener.
  if (sendBuffer > 0) ::setsockopt(listener.Get(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  ::fcntl(listener.Get(), F_SETFL, O_NONBLOCK);
  // Threads enough that the origin never limits what a proxy in front of it can reach.
  Tasks threads;
  // The threads share one listener. It is non-blocking because a thread that lost the race for a
  // connection would otherwise hang in accept and leave its own clients unanswered.
  for (int i = 0; i < kOriginThreads; ++i) threads.Go([&](const Context&) { serve(listener.Get()); });
  threads.Wait();
}

// The deadline is checked between reads, so a read that waits for data can overrun it. The origin
// never finishes a download by itself, so an end of data is a failure.
double Download(const Connect& connect, Duration span) {
  Socket socket = connect();
  socket.Send(kDownload);
  std::string block(kBlock, '\0');
  double total = 0;
  for (const Context time = Context().WithTimeout(span); !time.Done();) {
    const ssize_t count = ::recv(socket.Fd(), block.data(), block.size(), 0);
    if (count <= 0) throw std::runtime_error("a download broke off");
    total += count;
  }
  return total;
}

// An exchange that began before the deadline counts even if it ends after it. 3,200 served in 2 s
// give 1,600.
double ConnectionRate(const Connect& connect, int clients, Duration span) {
  std::atomic<int> served = 0;
  const Context time = Context().WithTimeout(span);
  Tasks tasks;
  for (int i = 0; i < clients; ++i) {
    tasks.Go([&](const Context&) {
      while (!time.Done()) {
        // The socket lives only for this statement, so each round opens and closes a connection.
        if (Socket socket = connect(); answers(socket)) ++served;
      }
    });
  }
  tasks.Wait();
  return served / std::chrono::duration<double>(span).count();
}

PacedConnections PacedConnectionRate(const Connect& connect, int clients, double rate, Duration span) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto end = start + span;
  // The time between two turns of one client: 16 clients at 4,000 a second each take a turn every
  // 4 ms, and client 1 starts 0.25 ms after client 0.
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(clients / rate));
  // Each client appends to a list of its own, so no lock is needed; they are joined after Wait.
  std::vector<std::vector<double>> times(clients);
  Tasks tasks;
  for (int i = 0; i < clients; ++i) {
    // i is captured by value, since the loop changes it while the tasks run.
    tasks.Go([&, i](const Context&) {
      // The clients' turns interleave; one that falls behind leaves out the turns it missed.
      for (auto turn = start + period * i / clients; turn < end; turn += period) {
        std::this_thread::sleep_until(turn);
        const auto asked = Clock::now();
        if (Socket socket = connect(); answers(socket)) {
          times[i].push_back(std::chrono::duration<double, std::micro>(Clock::now() - asked).count());
        }
        // With a period of 4 ms, a turn due at 0 that ends at 10 ms is moved to 6, and the loop's
        // step makes the next one due at 10, at once. One that ends at 1 ms stays at 0, and the
        // next is due at 4.
        turn = std::max(turn, Clock::now() - period);
      }
    });
  }
  tasks.Wait();
  PacedConnections paced{};
  for (const auto& each : times) paced.Answers.insert(paced.Answers.end(), each.begin(), each.end());
  // Only answered connections count, so this falls below the offered rate when turns are missed.
  paced.Rate = std::ssize(paced.Answers) / std::chrono::duration<double>(span).count();
  return paced;
}

// The download stays stalled for as long as the caller keeps the returned socket and does not read
// from it.
Socket StalledDownload(uint16_t proxy, bool tunnel, uint16_t origin, std::string_view host,
                       std::string_view from, int receiveBuffer) {
  Socket socket = Socket::TcpFrom(from, proxy);
  // Set once connected: the system then holds no more than that, whatever window it has offered.
  if (receiveBuffer > 0)
    ::setsockopt(socket.Fd(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  const std::string authority = fmt::format("{}:{}", host, origin);
  // Through a tunnel the request may be sent only after the proxy's whole answer. A plain GET is
  // itself the request, and even its answer's head stays unread.
  if (tunnel) {
    socket.Send(fmt::format("CONNECT {0} HTTP/1.1\r\nHost: {0}\r\n\r\n", authority));
    if (!socket.ReceiveThrough("\r\n\r\n").starts_with("HTTP/1.1 200"))
      throw std::runtime_error("the proxy refused CONNECT");
    socket.Send(kDownload);
  } else {
    socket.Send(fmt::format("GET http://{0}/ HTTP/1.1\r\nHost: {0}\r\n\r\n", authority));
  }
  return socket;
}

// A connection is stored before it is tested, so the one that ends the loop unanswered is in the
// list too: if the 700th of 1,000 fails so, 700 are returned and 699 have answered.
std::vector<Socket> Hold(const Connect& connect, int count) {
  std::vector<Socket> held;
  try {
    while (std::ssize(held) < count && answers(held.emplace_back(connect()))) continue;
  } catch (const std::runtime_error&) {
    // A proxy that keeps descriptors in reserve turns away the connections beyond its share.
  }
  return held;
}

// Sends each a new request, so those closed since they were opened are not counted.
int CountAnswering(std::vector<Socket>& held) { return std::ranges::count_if(held, answers); }

PacedDownloads::PacedDownloads(const Connect& connect, int count, double rate) {
  constexpr auto kPace = 20ms;
  // At 1,000,000 bytes a second a piece is 20,000 bytes. A rate under 50 would give an empty
  // piece, for which recv returns 0 and the reader ends.
  const auto piece = static_cast<size_t>(rate * std::chrono::duration<double>(kPace).count());
  for (int i = 0; i < count; ++i) {
    auto socket = std::make_shared<Socket>(connect());
    socket->Send(kDownload);
    readers_.Go([socket, piece, kPace](const Context& context) {
      std::string block(piece, '\0');
      while (!context.Done()) {
        // MSG_WAITALL waits for the whole piece; otherwise a short read would be followed by a
        // full pause and lower the rate.
        if (::recv(socket->Fd(), block.data(), block.size(), MSG_WAITALL) <= 0) return;
        context.WithTimeout(kPace).Wait();
      }
    });
  }
}

std::vector<double> HeadMillis(const Connect& connect, int count) {
  std::vector<double> heads;
  for (int i = 0; i < count; ++i) {
    // The time includes opening the connection, through the proxy where there is one. Each socket
    // closes before the next opens, so these downloads never compete with each other.
    heads.push_back(TimeMillis([&] {
      Socket socket = connect();
      socket.Send(kDownload);
      if (socket.ReceiveSome().empty()) throw std::runtime_error("a download gave nothing");
    }));
  }
  return heads;
}

}  // namespace fenwa::bench
