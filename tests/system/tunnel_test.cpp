#include <arpa/inet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <fstream>
#include <set>

#include <fmt/format.h>

#include "base/ip.h"
#include "system_test.h"

namespace fenwa::testing {
namespace {

using ::testing::Contains;
using ::testing::IsSubsetOf;
using ::testing::IsSupersetOf;

// The sandbox's own address is also the panel's, which is reached directly in every mode.
constexpr const char* kElsewhere = "198.51.100.7";

// Watches what leaves the computer.
class Capture {
 public:
  Capture() : socket_(::socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK, 0)) {
    const sockaddr_ll link{.sll_family = AF_PACKET,
                           .sll_protocol = htons(ETH_P_ALL),
                           .sll_ifindex = static_cast<int>(if_nametoindex("en0"))};
    const int room = 16 << 20;
    setsockopt(socket_.Get(), SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room);
    if (bind(socket_.Get(), reinterpret_cast<const sockaddr*>(&link), sizeof link) != 0)
      throw std::runtime_error("cannot capture");
  }

  // The destinations of TCP and UDP so far; for a query to one of the `resolvers`, the name that it asks for.
  std::set<std::string> Take(const std::set<std::string>& resolvers) {
    std::set<std::string> seen;
    std::array<uint8_t, 2048> packet{};
    sockaddr_ll from{};
    socklen_t size = sizeof from;
    while (recvfrom(socket_.Get(), packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&from),
                    &size) > 0) {
      const bool v6 = from.sll_protocol == htons(ETH_P_IPV6);
      if (from.sll_pkttype != PACKET_OUTGOING || (!v6 && from.sll_protocol != htons(ETH_P_IP))) continue;
      const uint8_t transport = packet[v6 ? 6 : 9];
      if (transport != IPPROTO_TCP && transport != IPPROTO_UDP) continue;
      const uint8_t* header = &packet[v6 ? 40 : (packet[0] & 15) * 4];
      const IP address = *IP::FromBytes(std::span(packet).subspan(v6 ? 24 : 16, v6 ? 16 : 4));
      const std::string to =
          HostPort{address.String(), static_cast<uint16_t>(header[2] << 8 | header[3])}.String();
      seen.insert(transport == IPPROTO_UDP && resolvers.contains(to) ? nameAt(header + 8 + 12) : to);
    }
    return seen;
  }

 private:
  static std::string nameAt(const uint8_t* label) {
    std::string name;
    for (; *label != 0; label += *label + 1) name += std::string(label + 1, label + 1 + *label) + ".";
    return name;
  }

  UniqueFd socket_;
};

class Tunnel : public SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    if (!sandbox_) return;
    // The tunnel takes IPv6 only when the subscription allows it.
    sandbox_->ReplaceSubscription(
        fmt::format("ipv6: true\ndns: {{enable: true, nameserver: ['{}']}}\n"
                    "proxies: [{{name: '{}', type: ss, server: {}, port: {}, cipher: aes-128-gcm, password: "
                    "'{}', udp: true}}]",
                    sandbox_->Info().Resolver, node().Name, node().Server, node().Port, node().Password));
    RunToEnd(uplink_->Beyond({"ip", "addr", "add", kElsewhere, "dev", "lo"}));
    bound_.emplace(resolvConf_, "/etc/resolv.conf");
    ASSERT_TRUE(bound_->Bound());
    core_.emplace(*sandbox_, CoreOptions{.Service = true});
    core_->SignIn();
  }

  // The core goes before the file that it may still read.
  void TearDown() override {
    core_.reset();
    bound_.reset();
  }

  // Uses the network in every way: over UDP, by IPv4 and IPv6 address, where nothing listens, and by name.
  // True when the site answered under its name.
  bool browse() const {
    RunToEnd({"bash", "-c", fmt::format("echo hello > /dev/udp/{}/2", kElsewhere)});
    curl({"--noproxy", "*", fmt::format("http://{}:1/", kElsewhere)});
    curl({"--noproxy", "*", fmt::format("http://[{}]:1/", Uplink::kIpv6)});
    return curl({"--noproxy", "*", sandbox_->Info().SiteUrl});
  }

  TempDir folder_;
  const std::filesystem::path resolvConf_ = folder_.Write("resolv.conf", "");
  std::optional<BoundFile> bound_;
};

TEST_F(Tunnel, InGlobalModeNothingLeavesButTrafficToTheNode) {
  const SandboxInfo& info = sandbox_->Info();
  const std::set<std::string> resolvers{info.Resolver, "223.5.5.5:53"};
  // The first latency test and automatic pick have traffic of their own, and the idle connection to the panel
  // has yet to say its last word.
  ASSERT_TRUE(Eventually([&] {
    const Reply nodes = core_->Must(protocol::kNodes);
    return nodes.At("testing") == "false" && nodes.At("auto_testing") != "true" &&
           nodes.At("auto_pick") != "(absent)";
  }));
  sandbox_->Stop("panel");
  ASSERT_TRUE(Eventually(
      [] { return RunToEnd({"ss", "-Htn", "exclude", "time-wait", "exclude", "close-wait"}).empty(); }));

  EXPECT_EQ(core_->Must(protocol::kConnect, connectBody(true, "global")).At("tun"), "true");
  // The stand-in applies no DNS setting, so the programs here are given the tunnel's server by hand.
  std::ofstream(resolvConf_) << "nameserver 223.5.5.5\noptions timeout:2 attempts:2\n";
  Capture capture;
  EXPECT_TRUE(browse());
  const std::string server = fmt::format("{}:{}", Uplink::kIpv4, node().Port);
  const auto connected = capture.Take(resolvers);
  EXPECT_THAT(connected, IsSubsetOf({server, node().Server + "."}));
  EXPECT_THAT(connected, Contains(server));

  core_->Must(protocol::kDisconnect);
  EXPECT_FALSE(browse());
  EXPECT_THAT(capture.Take(resolvers),
              IsSupersetOf({fmt::format("{}:1", kElsewhere), fmt::format("{}:2", kElsewhere),
                            fmt::format("[{}]:1", Uplink::kIpv6), std::string("www.example.test.")}));
}

}  // namespace
}  // namespace fenwa::testing
