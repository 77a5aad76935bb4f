/*
 * Tests the platform's network queries against a real kernel. The Network tests enter a private
 * network and build their interfaces and routes there with ip, then compare what the platform code
 * reports, with and without a tunnel that takes the traffic. The ConnectionOwner test needs no
 * such network: it opens loopback sockets in its own process and expects to find its own
 * executable as their owner.
 */
#include "support/network.h"

#include <netinet/in.h>

#include <gmock/gmock.h>

#include "base/unique_fd.h"
#include "platform/bind_interface.h"
#include "platform/connection_owner.h"
#include "platform/executable.h"
#include "platform/interfaces.h"
#include "platform/route_changes.h"
#include "platform/routes.h"
#include "platform/socket_address.h"
#include "platform/standin/standin.h"
#include "support/child_process.h"
#include "support/environment.h"
#include "support/expect.h"

namespace fenwa::platform {
namespace {

using namespace fenwa::testing;
using ::testing::ContainsRegex;

IP address(std::string_view text) { return IP::Parse(text).value(); }

// With "-e" the script stops at the first command that fails instead of going on with a half-built
// network.
void sh(const std::string& script) { RunToEnd({"sh", "-ec", script}); }

std::pair<IP, uint16_t> localEnd(const UniqueFd& socket) {
  sockaddr_in6 local{};
  socklen_t size = sizeof local;
  ::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&local), &size);
  // sockaddr_in and sockaddr_in6 keep the port at the same place, so sin6_port is right for an
  // IPv4 socket too.
  return {AddressOf(reinterpret_cast<sockaddr*>(&local)).value(), ntohs(local.sin6_port)};
}

// Two physical interfaces with a default route each, of which en0's is preferred.
class Network : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNLESS(EnterPrivateNetwork());
    // The two interfaces are the ends of one veth pair, so deleting en0 takes en1 away as well.
    // The lower metric wins: en0 with 10 goes before en1 with 20.
    sh("ip link add en1 type veth peer name en0\n"
       "for n in 0 1; do ip link set en$n addrgenmode none; ip addr add 10.$n.0.2/24 dev en$n; ip link set "
       "en$n up; done\n"
       "ip route add default via 10.1.0.1 metric 20; ip route add default via 10.0.0.1 metric 10");
  }

  // Takes the traffic in two ways: a default route with metric 1, below the 10 of en0, and a route
  // for the upper half of all IPv4 addresses, which as the more specific one goes before any
  // default.
  static void raiseTunnel() {
    sh("ip tuntap add utun7 mode tun; ip addr add 172.19.0.1/30 dev utun7; ip link set utun7 mtu 9000 up\n"
       "ip route add default dev utun7 metric 1; ip route add 128.0.0.0/1 dev utun7");
  }
};

TEST_F(Network, TheDefaultRouteStaysPhysicalWhileATunnelTakesTheTraffic) {
  const IP outside = address("203.0.113.9");
  EXPECT_EQ(InterfaceTowards(outside), "en0");
  raiseTunnel();
  EXPECT_EQ(InterfaceTowards(outside), "utun7");
  EXPECT_EQ(DefaultRoute().value().Interface, "en0");
  EXPECT_EQ(DefaultRoute().value().Gateway, address("10.0.0.1"));

  const Interface tunnel = Must(Interfaces()).back();
  EXPECT_EQ(tunnel.Mtu, 9000);
  EXPECT_EQ(tunnel.Addresses.at(0).String(), "172.19.0.1/30");

  sh("ip link del en0");
  // Both physical interfaces are gone with the pair; the tunnel's own default route is still there
  // but must not be reported.
  EXPECT_FALSE(DefaultRoute());
}

TEST_F(Network, ABoundSocketPassesTheTunnel) {
  raiseTunnel();
  const UniqueFd socket(::socket(AF_INET, SOCK_DGRAM, 0));
  // There is no en9, so binding fails, and the same socket can still be bound to en1 afterwards.
  EXPECT_FALSE(BindToInterface(socket.Get(), "en9"));
  Must(BindToInterface(socket.Get(), "en1"));
  const SocketAddress outside(address("203.0.113.9"), 9);
  // Connecting a datagram socket sends nothing; it makes the kernel choose a route and with it the
  // local address, which shows that en1 was used and not the tunnel.
  ASSERT_EQ(::connect(socket.Get(), outside.Data(), outside.Size()), 0);
  EXPECT_EQ(localEnd(socket).first, address("10.1.0.2"));
}

TEST_F(Network, OnlyPhysicalInterfacesCountAsAChange) {
  // An interface comes up some time after the command returns. Were the route socket opened
  // earlier, that late change would be read as one of the test's own.
  ASSERT_TRUE(Eventually([] { return RunToEnd({"ip", "-br", "link", "show", "en0"}).contains(" UP "); }));
  ASSERT_TRUE(Eventually([] { return RunToEnd({"ip", "-br", "link", "show", "en1"}).contains(" UP "); }));
  const UniqueFd socket = Must(OpenRouteSocket());
  raiseTunnel();
  sh("ip link del utun7");
  // Raising and deleting the tunnel leaves messages on the socket, but none that counts.
  EXPECT_FALSE(DrainRouteSocket(socket.Get()));
  sh("ip addr add 10.9.0.2/24 dev en0");
  EXPECT_TRUE(DrainRouteSocket(socket.Get()));
  // The call before has read all that was waiting, so the same change is not reported twice.
  EXPECT_FALSE(DrainRouteSocket(socket.Get()));
  sh("ip link del en0");
  EXPECT_TRUE(DrainRouteSocket(socket.Get()));
}

TEST_F(Network, TheStandInPrintsTheRealRoutesAsNetstatDoes) {
  raiseTunnel();
  const TempDir folder;
  const std::string table = standin::StandIn(folder / "state").Run({}, {kNetstat, {"-rn", "-f", "inet"}}).Out;
  EXPECT_THAT(table, ContainsRegex("\ndefault +10.0.0.1 +UGSc +en0\n"));
  EXPECT_THAT(table, ContainsRegex("\n128/1 +link#1 +UCS +utun7\n"));
  EXPECT_THAT(table, ContainsRegex("\n10.1.0 +link#1 +UCS +en1\n"));
}

TEST(ConnectionOwner, IsFoundByTheSocketsEnds) {
  const std::string self = Must(ExecutablePath());
  const IP loopback = address("127.0.0.1");
  const uint16_t serverPort = FreePort();
  const SocketAddress server(loopback, serverPort);
  const UniqueFd listener(::socket(AF_INET, SOCK_STREAM, 0));
  ASSERT_EQ(::bind(listener.Get(), server.Data(), server.Size()), 0);
  ASSERT_EQ(::listen(listener.Get(), 1), 0);
  const UniqueFd client(::socket(AF_INET, SOCK_STREAM, 0));
  // The kernel completes the connection from the listen queue, so no accept is needed.
  ASSERT_EQ(::connect(client.Get(), server.Data(), server.Size()), 0);
  const uint16_t clientPort = localEnd(client).second;
  EXPECT_EQ(ConnectionOwner(Transport::Tcp, loopback, clientPort, loopback, serverPort), self);
  // Both ends have to match: another local address finds nobody, even within loopback, and neither
  // does another remote port below.
  EXPECT_EQ(ConnectionOwner(Transport::Tcp, address("127.0.0.77"), clientPort, loopback, serverPort), "");
  EXPECT_EQ(ConnectionOwner(Transport::Tcp, loopback, clientPort, loopback, serverPort + 1), "");

  // A datagram socket that sends without being connected is found by where it sends from.
  const uint16_t port = FreePort();
  const uint16_t relay = FreePort();
  // Nobody holds the port yet, so the owner found after the bind can only come from the socket
  // made in between.
  EXPECT_EQ(ConnectionOwner(Transport::Udp, loopback, port, loopback, relay), "");
  const SocketAddress everywhere(IP(), port);
  const UniqueFd datagrams(::socket(AF_INET, SOCK_DGRAM, 0));
  ASSERT_EQ(::bind(datagrams.Get(), everywhere.Data(), everywhere.Size()), 0);
  EXPECT_EQ(ConnectionOwner(Transport::Udp, loopback, port, loopback, relay), self);

  // Asked about together, each socket has its own answer in its place.
  const SocketEnds connection{Transport::Tcp, loopback, clientPort, loopback, serverPort};
  const SocketEnds none{Transport::Tcp, loopback, clientPort, loopback,
                        static_cast<uint16_t>(serverPort + 1)};
  const SocketEnds sending{Transport::Udp, loopback, port, loopback, relay};
  // The connection is asked for twice and the unknown one comes first, so an answer that was
  // dropped, merged or moved would show.
  EXPECT_THAT(ConnectionOwners(std::vector{none, connection, sending, connection}),
              ::testing::ElementsAre("", self, self, self));
}

}  // namespace
}  // namespace fenwa::platform
