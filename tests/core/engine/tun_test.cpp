#include <net/if.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <random>

#include <gmock/gmock.h>

#include "base/defer.h"
#include "base/file.h"
#include "base/url.h"
#include "dnsmsg/message.h"
#include "platform/socket_address.h"
#include "rig.h"
#include "support/expect.h"
#include "support/network.h"
#include "support/uplink.h"

namespace fenwa::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr uint16_t kTypeTxt = 16;
constexpr char kIpv6Echo[] = R"(
import socket, sys, threading
stream = socket.create_server((sys.argv[1], 7), family=socket.AF_INET6)
datagrams = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)
datagrams.bind((sys.argv[1], 7))
def echo_datagrams():
    while True: datagrams.sendto(*datagrams.recvfrom(65536))
threading.Thread(target=echo_datagrams).start()
print("ready", flush=True)
while True:
    with stream.accept()[0] as client:
        while data := client.recv(65536): client.sendall(data)
)";

IP ip(std::string_view text) { return IP::Parse(text).value(); }

// Sends the bytes and answers one datagram, or all of a stream whose answer is at least as long.
std::string exchange(int type, const IP& host, uint16_t port, const std::string& bytes) {
  const platform::SocketAddress address(host, port);
  const UniqueFd socket(::socket(address.Family(), type, 0));
  if (::connect(socket.Get(), address.Data(), address.Size()) != 0) return "(not connected)";
  const std::jthread sender([&] { ::send(socket.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL); });
  std::string answer, piece(65536, 0);
  while (Context().WithTimeout(30s).WaitFd(socket.Get(), POLLIN)) {
    const ssize_t size = ::recv(socket.Get(), piece.data(), piece.size(), 0);
    if (size > 0) answer.append(piece, 0, size);
    if (size <= 0 || type == SOCK_DGRAM) break;
    if (answer.size() >= bytes.size()) ::shutdown(socket.Get(), SHUT_WR);
  }
  return answer;
}

std::string noise(size_t size) {
  std::mt19937 random(size);
  std::string bytes(size, 0);
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// Asks an address at which nobody listens.
dnsmsg::Answer ask(const std::string& name, uint16_t type = dnsmsg::kTypeA, int transport = SOCK_DGRAM) {
  const auto question = dnsmsg::NewQuestion(name, type);
  const std::string query = Must(dnsmsg::BuildQuery(question));
  const std::string length = transport == SOCK_STREAM ? std::string{0, static_cast<char>(query.size())} : "";
  const auto answer = Must(dnsmsg::ParseAnswer(
      exchange(transport, ip("198.51.100.53"), 53, length + query).erase(0, length.size())));
  EXPECT_EQ(answer.Question, question);
  return answer;
}

class Tun : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNLESS(EnterPrivateNetwork());
    uplink_.emplace();
    rig_.emplace(SandboxOptions{.Address = Uplink::kIpv4, .Launcher = uplink_->Beyond()});
    rig_->Options.TUN = true;
    rig_->Options.Rules.List = {{{"DOMAIN", "direct.example.test", "direct", true}}};
  }

  uint16_t echoPort() const { return rig_->World.Info().EchoPort; }

  std::optional<Uplink> uplink_;
  std::optional<Rig> rig_;
};

TEST_F(Tun, CarriesTcpAndUdpOverBothFamiliesDirectlyAndThroughANode) {
  const ChildProcess ipv6Echo(uplink_->Beyond({"python3", "-c", kIpv6Echo, Uplink::kIpv6}));
  ASSERT_TRUE(Eventually([&] { return ipv6Echo.Output() == "ready\n"; })) << ipv6Echo.Output();
  const std::string much = noise(4 << 20), little = noise(1201);
  rig_->Options.IPv6 = true;

  for (const auto& [target, tag] : {std::pair("direct", "fenwa-direct"), std::pair("proxy", "HK")}) {
    rig_->Options.Rules.List = {{{"MATCH", "", target, true}}};
    rig_->Start();
    for (const auto& [host, port] :
         {std::pair(Uplink::kIpv4, echoPort()), std::pair(Uplink::kIpv6, uint16_t{7})}) {
      SCOPED_TRACE(std::string(target) + " to " + host);
      EXPECT_TRUE(exchange(SOCK_DGRAM, ip(host), port, little) == little);
      EXPECT_TRUE(exchange(SOCK_STREAM, ip(host), port, much) == much);
    }
    auto [all, closed] = rig_->Engine.Connections();
    all.insert(all.end(), closed.begin(), closed.end());
    EXPECT_EQ(std::ranges::count(all, tag, &proxy::ConnectionInfo::Outbound), 4);
  }
}

TEST_F(Tun, AFakeAddressStandsForItsNameAlsoAfterARestart) {
  rig_->Options.Selected = "TLS";  // Its server looks nothing up at the sandbox's resolver.
  rig_->Start();
  const IP fake = ask("www.example.test").Addresses.at(0);
  EXPECT_TRUE(IPPrefix::Parse("198.18.0.0/15")->Contains(fake));
  EXPECT_THAT(ask("www.example.test", dnsmsg::kTypeA, SOCK_STREAM).Addresses, ElementsAre(fake));
  EXPECT_THAT(ask("www.example.test", dnsmsg::kTypeAAAA).Addresses, IsEmpty());

  rig_->Start();
  EXPECT_EQ(rig_->RouteOf(rig_->SiteAt(fake.String())), "TLS");
  EXPECT_EQ(exchange(SOCK_DGRAM, fake, echoPort(), "ping"), "ping");
  EXPECT_THAT(rig_->Lookups("www.example.test"), IsEmpty());
  EXPECT_EQ(rig_->RouteOf(rig_->SiteAt(ask("direct.example.test").Addresses.at(0).String())), "direct");

  rig_->Options.CacheFile.clear();
  rig_->Start();
  EXPECT_EQ(rig_->Fetch(rig_->SiteAt(fake.String())), "000");
}

TEST_F(Tun, OtherQueriesGoTheWayOfTheirName) {
  rig_->Options.DirectDomains = {"www.provider.test"};
  rig_->Start();
  EXPECT_THAT(ask("www.provider.test").Addresses, ElementsAre(ip(Uplink::kIpv4)));
  EXPECT_THAT(ask("ca1.nodes.test").Addresses, ElementsAre(ip(Uplink::kIpv4)));
  EXPECT_THAT(Must(ReadFile(rig_->Options.CacheFile)), Not(HasSubstr("nodes.test")));

  ask("direct.example.test", kTypeTxt);
  EXPECT_THAT(rig_->Lookups("direct.example.test"), Contains("udp"));
  EXPECT_EQ(ask("missing.test", kTypeTxt).Code, dnsmsg::kNameError);
  EXPECT_THAT(rig_->Lookups("missing.test"), ElementsAre("tcp"));
  rig_->World.Stop("dns");
  EXPECT_EQ(ask("unanswered.test", kTypeTxt).Code, dnsmsg::kServerFailure);
}

TEST_F(Tun, TheDomainIsReadFromTlsAndHttpWhenOnlyAnAddressIsKnown) {
  rig_->Start();
  const std::string securePort = std::to_string(Url::Parse(rig_->World.Info().SecureSiteUrl)->Port);
  const std::vector<std::string> byAddress = {"--connect-to", std::string("::") + Uplink::kIpv4 + ":"};
  EXPECT_EQ(rig_->RouteOf("https://direct.example.test:" + securePort, byAddress), "direct");
  EXPECT_EQ(rig_->RouteOf("https://www.example.test:" + securePort, byAddress), "HK");
  EXPECT_EQ(rig_->RouteOf(rig_->SiteAt("direct.example.test"), byAddress), "direct");
  EXPECT_EQ(rig_->RouteOf(rig_->SiteAt(Uplink::kIpv4)), "HK");
}

// The device takes the whole computer's traffic, and the engine belongs to one of its users.
TEST_F(Tun, AnotherUsersTrafficLeavesDirectlyAndUnrecorded) {
  rig_->Options.User = ::getuid();
  rig_->Options.Rules.List = {{{"MATCH", "", "proxy", true}}};
  rig_->Start();
  const IP fake = ask("www.example.test").Addresses.at(0);
  const auto& nodes = rig_->World.Info().Nodes;
  rig_->World.Stop(std::ranges::find(nodes, "hk1.nodes.test", &SandboxProxy::Server)->Name);

  EXPECT_NE(exchange(SOCK_STREAM, ip(Uplink::kIpv4), echoPort(), "own"), "own");
  // Its sockets are the other user's, as that user's programs' are. Only this thread changes.
  ::syscall(SYS_setfsuid, 4002);
  const Defer back([] { ::syscall(SYS_setfsuid, ::geteuid()); });
  for (const auto& [type, host] : {std::pair(SOCK_STREAM, ip(Uplink::kIpv4)),
                                   std::pair(SOCK_DGRAM, ip(Uplink::kIpv4)), std::pair(SOCK_STREAM, fake)}) {
    EXPECT_EQ(exchange(type, host, echoPort(), "other"), "other") << type << " to " << host.String();
  }
  const auto [open, closed] = rig_->Engine.Connections();
  EXPECT_EQ(open.size() + closed.size(), 1u);
}

TEST_F(Tun, OutlivesGarbageAndLeavesNothingBehind) {
  const auto routes = [] { return RunToEnd({"sh", "-c", "ip -4 route; ip -6 route | grep -v ^fe80"}); };
  const std::string before = routes();
  rig_->Options.IPv6 = true;
  rig_->Start();
  EXPECT_EQ(rig_->Engine.DefaultInterface(), "en0");

  const UniqueFd raw(::socket(AF_PACKET, SOCK_DGRAM, 0));
  const sockaddr_ll device{.sll_family = AF_PACKET,
                           .sll_ifindex = static_cast<int>(::if_nametoindex("utun0"))};
  for (size_t size = 10; size < 400; ++size) {
    std::string packet = noise(size);
    packet.replace(0, 10, {0x45, 0, 0, static_cast<char>(size), 0, 0, 0, 0, 64, size % 2 ? '\6' : '\21'});
    ASSERT_GT(::sendto(raw.Get(), packet.data(), size, 0, reinterpret_cast<const sockaddr*>(&device),
                       sizeof device),
              0);
  }
  EXPECT_EQ(rig_->RouteOf(rig_->SiteAt(Uplink::kIpv4)), "HK");

  rig_->Engine.Stop();
  EXPECT_EQ(::if_nametoindex("utun0"), 0);
  EXPECT_EQ(routes(), before);
  EXPECT_EQ(rig_->Fetch(rig_->SiteAt(Uplink::kIpv4)), "200");
}

}  // namespace
}  // namespace fenwa::testing
