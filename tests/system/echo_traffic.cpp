#include "echo_traffic.h"

#include <future>

#include <gtest/gtest.h>

#include "base/crypto.h"
#include "base/defer.h"
#include "platform/socket_address.h"

namespace fenwa::testing {
namespace {

// The sandbox's own echo shares the panel's address, which a tunnel never sends through a node.
constexpr const char* kEchoAddress = "198.51.100.7";
constexpr const char* kEchoName = "www.example.test";

// A tunnel that goes away takes its flows along without a word.
void makeImpatient(const Socket& socket) {
  const timeval limit{.tv_sec = 2};
  for (const int option : {SO_RCVTIMEO, SO_SNDTIMEO})
    ::setsockopt(socket.Fd(), SOL_SOCKET, option, &limit, sizeof limit);
}

Socket dial(int type, std::string_view address, uint16_t port) {
  Socket socket(UniqueFd(::socket(AF_INET, type | SOCK_CLOEXEC, 0)));
  makeImpatient(socket);
  const platform::SocketAddress remote(*IP::Parse(address), port);
  if (::connect(socket.Fd(), remote.Data(), remote.Size()) != 0) throw std::runtime_error("no connection");
  return socket;
}

}  // namespace

EchoTraffic::EchoTraffic(const Uplink& uplink, const SandboxInfo& sandbox) : sandbox_(sandbox) {
  RunToEnd(uplink.Beyond({"ip", "addr", "add", kEchoAddress, "dev", "lo"}));
  uplink.Visit([this] { echo_.emplace(TcpServer::Echo, kEchoAddress); });
}

bool EchoTraffic::Stream(uint16_t proxy, size_t size) try {
  Socket socket = proxy != 0 ? ViaSocks(proxy, kEchoName, sandbox_.EchoPort)
                             : dial(SOCK_STREAM, kEchoAddress, echo_->Port());
  makeImpatient(socket);
  const std::string sent = crypto::RandomBytes(size);
  const auto sending = std::async(std::launch::async, [&] { socket.Send(sent); });
  const Defer stopSending([&] { ::shutdown(socket.Fd(), SHUT_RDWR); });
  for (std::string_view due = sent; !due.empty();) {
    const std::string received = socket.ReceiveSome();
    if (received.empty() || !verify(due.substr(0, received.size()), received)) return false;
    due.remove_prefix(received.size());
  }
  return true;
} catch (const std::runtime_error&) {
  return false;
}

bool EchoTraffic::Datagram(uint16_t proxy, size_t size) try {
  const std::string sent = crypto::RandomBytes(size);
  if (proxy != 0) {
    SocksUdp association(proxy);
    makeImpatient(association.Relay());
    association.Relay().Send(SocksUdp::Wrap(kEchoName, sandbox_.EchoPort, sent));
    // The header in front names the sender by name or by address, as the node does.
    const std::string answer = association.Relay().ReceiveSome();
    return verify(sent, answer.substr(answer.size() - std::min(size, answer.size())));
  }
  Socket socket = dial(SOCK_DGRAM, sandbox_.Address, sandbox_.EchoPort);
  socket.Send(sent);
  return verify(sent, socket.ReceiveSome());
} catch (const std::runtime_error&) {
  return false;
}

bool EchoTraffic::verify(std::string_view sent, std::string_view received) {
  if (sent != received) {
    ADD_FAILURE() << received.size() << " bytes came back that differ from the " << sent.size() << " due";
    return false;
  }
  verified_ += std::ssize(sent);
  return true;
}

}  // namespace fenwa::testing
