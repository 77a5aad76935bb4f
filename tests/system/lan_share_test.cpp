#include <sys/resource.h>
#include <sys/socket.h>

#include <fmt/format.h>

#include "platform/socket_address.h"
#include "support/proxy/sockets.h"
#include "system_test.h"

namespace fenwa::testing {
namespace {

using ::testing::StartsWith;

// Sets the limit on descriptors, which children inherit, for as long as it lives.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    const rlimit lowered{limit, limit};
    if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) throw std::system_error(errno, std::generic_category());
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

class LanShare : public SystemTest {
 protected:
  // The first reply of the LAN share to a request from another computer, which the test stands in for from
  // another address of loopback; empty when the connection was closed or nothing came for a while. The
  // connection stays open in `into`.
  std::string ask(std::string_view request, std::vector<Socket>* into = nullptr) const {
    Socket client(UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)));
    const timeval patience{.tv_sec = 2};
    ::setsockopt(client.Fd(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    const platform::SocketAddress neighbour(*IP::Parse("127.0.0.2"), 0);
    const platform::SocketAddress share(*IP::Parse("127.0.0.1"), lanPort_);
    if (::bind(client.Fd(), neighbour.Data(), neighbour.Size()) != 0 ||
        ::connect(client.Fd(), share.Data(), share.Size()) != 0)
      throw std::system_error(errno, std::generic_category(), "connect");
    std::string answer;
    try {
      client.Send(request);
      answer = client.ReceiveSome();
    } catch (const std::system_error&) {  // A refused connection may end in a reset.
    }
    if (into) into->push_back(std::move(client));
    return answer;
  }

  bool fetch() const {
    const int port = core_->System().Read().Services[0].Web.Port;
    return curl({"--noproxy", "", "-x", "127.0.0.1:" + std::to_string(port), sandbox_->Info().SiteUrl});
  }

  const uint16_t lanPort_ = FreePort();
};

TEST_F(LanShare, AFloodFromTheNetworkLeavesThisComputerItsConnectionAndItsControl) {
  const uint16_t silentPort = FreePort();
  UniqueFd silent;  // A server out there that accepts and never answers.
  uplink_->Visit([&] { silent = BoundSocket(SOCK_STREAM, Uplink::kIpv4, silentPort); });
  {
    const DescriptorLimit limit(512);
    core_.emplace(*sandbox_);
  }
  core_->SignIn();
  core_->Must(protocol::kSetAdvanced, fmt::format(R"({{"lan_share": true, "lan_port": {}}})", lanPort_));
  core_->Must(protocol::kConnect, connectBody(false));
  const int mixedPort = core_->System().Read().Services[0].Web.Port;
  EXPECT_THAT(ask(fmt::format("CONNECT 127.0.0.1:{} HTTP/1.1\r\n\r\n", mixedPort)),
              StartsWith("HTTP/1.1 403"));

  std::vector<Socket> flood;
  const std::string request = fmt::format("CONNECT {}:{} HTTP/1.1\r\n\r\n", Uplink::kIpv4, silentPort);
  // On until it has been refused a few times, so that it has also taken what a refusal may free.
  for (int refused = 0; refused < 3;) {
    if (!ask(request, &flood).starts_with("HTTP/1.1 200")) ++refused;
    ASSERT_LT(flood.size(), 600u);
  }
  // Each holds at least one of the core's descriptors, and the LAN share may take half of them.
  EXPECT_GT(flood.size(), 20u);
  EXPECT_LT(flood.size(), 256u);

  EXPECT_EQ(core_->Must(protocol::kStatus).Text("state"), "running");
  EXPECT_TRUE(fetch());
  core_->Must(protocol::kNodesUpdate);  // The core's own request to the panel.
  flood.clear();
  EXPECT_TRUE(Eventually([&] { return ask(request).starts_with("HTTP/1.1 200"); }));
}

}  // namespace
}  // namespace fenwa::testing
