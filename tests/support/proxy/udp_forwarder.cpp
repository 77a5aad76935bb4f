#include "support/proxy/udp_forwarder.h"

#include <poll.h>

#include <string>

#include "support/network.h"

namespace fenwa::testing {

UdpForwarder::UdpForwarder(uint16_t server, Tally tally, Duration delay)
    : port_(FreePort()),
      client_(BoundSocket(SOCK_DGRAM, "127.0.0.1", port_)),
      server_(Socket::Udp(server)),
      tally_(std::move(tally)) {
  tasks_.Go([this, delay](const Context& ctx) {
    std::string bytes(65536, '\0');
    while (ctx.WaitFd(client_.Get(), POLLIN)) {
      sockaddr_storage from{};
      socklen_t size = sizeof from;
      const ssize_t count =
          ::recvfrom(client_.Get(), bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
      if (count < 0) continue;
      {
        const std::lock_guard lock(mutex_);
        from_ = from;
        fromSize_ = size;
      }
      ++fromClient_;
      if (tally_) tallied_ += tally_(std::string_view(bytes.data(), count));
      if (delay.count() > 0) {
        const std::lock_guard lock(mutex_);
        delayed_.emplace_back(std::chrono::steady_clock::now() + delay, bytes.substr(0, count));
      } else {
        ::send(server_.Fd(), bytes.data(), count, 0);
      }
    }
  });
  if (delay.count() > 0) {
    tasks_.Go([this](const Context& ctx) {
      while (!ctx.Done()) {
        ctx.WithTimeout(1ms).Wait();
        const std::lock_guard lock(mutex_);
        for (; !delayed_.empty() && delayed_.front().first <= std::chrono::steady_clock::now();
             delayed_.pop_front())
          ::send(server_.Fd(), delayed_.front().second.data(), delayed_.front().second.size(), 0);
      }
    });
  }
  tasks_.Go([this](const Context& ctx) {
    std::string bytes(65536, '\0');
    while (ctx.WaitFd(server_.Fd(), POLLIN)) {
      const ssize_t count = ::recv(server_.Fd(), bytes.data(), bytes.size(), 0);
      if (count < 0) continue;
      bytesFromServer_ += count;
      const std::lock_guard lock(mutex_);
      ::sendto(client_.Get(), bytes.data(), count, 0, reinterpret_cast<sockaddr*>(&from_), fromSize_);
    }
  });
}

}  // namespace fenwa::testing
