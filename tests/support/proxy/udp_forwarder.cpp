#include "support/proxy/udp_forwarder.h"

#include <poll.h>

#include <string>

#include "support/network.h"

namespace fenwa::testing {

UdpForwarder::UdpForwarder(uint16_t server, Tally tally)
    : port_(FreePort()),
      client_(BoundSocket(SOCK_DGRAM, "127.0.0.1", port_)),
      server_(Socket::Udp(server)),
      tally_(std::move(tally)) {
  tasks_.Go([this](const Context& ctx) {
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
      ::send(server_.Fd(), bytes.data(), count, 0);
    }
  });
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
