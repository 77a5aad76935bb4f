#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "support/proxy/sockets.h"

// The traffic that the proxies are measured with, and the server at its far end.
namespace fenwa::bench {

// Serves the functions below until the process is killed; each connection with a send buffer of that size in
// the system, or of the system's own.
void RunOrigin(std::string_view address, uint16_t port, int sendBuffer = 0);

// Opens a connection to the origin, by whichever way is being measured.
using Connect = std::function<testing::Socket()>;

// Downloads for a while over one connection and answers how many bytes came.
double Download(const Connect& connect, Duration span);
// Connections a second that carry one request and its answer.
double ConnectionRate(const Connect& connect, int clients, Duration span);
// The same connections, offered at `rate` a second in all by `clients` that each keep their own pace.
struct PacedConnections {
  double Rate;                  // Those served, a second.
  std::vector<double> Answers;  // Each one's time from its connect to its answer's first byte, in µs.
};
PacedConnections PacedConnectionRate(const Connect& connect, int clients, double rate, Duration span);
// A download asked of an HTTP proxy, by CONNECT or as a plain GET, whose application never reads: from
// `from`, of the origin at `host`, into the system's receive buffer of that size, or of its own.
testing::Socket StalledDownload(uint16_t proxy, bool tunnel, uint16_t origin,
                                std::string_view host = "127.0.0.1", std::string_view from = "127.0.0.1",
                                int receiveBuffer = 0);
// Connections that have carried a request and stay open, until one is turned away.
std::vector<testing::Socket> Hold(const Connect& connect, int count);
// How many of them answer another.
int CountAnswering(std::vector<testing::Socket>& held);

// Downloads, each on a connection of its own, that the application reads slowly: `rate` bytes a second
// each, for as long as the object lives.
class PacedDownloads {
 public:
  PacedDownloads(const Connect& connect, int count, double rate);

 private:
  Tasks readers_;
};
// How long each of `count` downloads, one after another, waits for its first bytes from the moment that
// its connection is asked for, in milliseconds.
std::vector<double> HeadMillis(const Connect& connect, int count);

}  // namespace fenwa::bench
