#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "support/proxy/sockets.h"
#include "system_test.h"

namespace fenwa::testing {
namespace {

using ::testing::StartsWith;

constexpr char kLanHost[] = "192.168.77.1";  // Another computer on the network: the far side of the link.
constexpr uid_t kFirst = 4001;
constexpr uid_t kSecond = 4002;

// Whether the core still holds the connection: nothing has come of it, not even its end.
bool held(const Socket& connection) {
  pollfd events{.fd = connection.Fd(), .events = POLLIN | POLLRDHUP};
  return ::poll(&events, 1, 0) == 0;
}

double residentMiB(pid_t process) {
  std::ifstream status(fmt::format("/proc/{}/status", process));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024;
  }
  throw std::runtime_error("no VmRSS");
}

size_t descriptorsOf(pid_t process) {
  const std::filesystem::directory_iterator open(fmt::format("/proc/{}/fd", process));
  return std::distance(begin(open), end(open));
}

// The LAN share's clients are devices on the network: they are on the far side of the link, with addresses
// of their own on it, and this computer is 192.168.77.2 to them.
class LanShare : public SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    if (!sandbox_) return;
    uplink_->Visit([&] { silent_ = BoundSocket(SOCK_STREAM, kLanHost, silentPort_); });
    ::fcntl(silent_.Get(), F_SETFL, O_NONBLOCK);
  }

  // The core at that limit, signed in and connected, with the LAN share on: the user's own, or the root
  // service connected by kFirst. The limit is set once it runs, since it raises its own as far as it may at
  // start.
  void start(rlim_t descriptors, CoreOptions options = {}) {
    core_.emplace(*sandbox_, options);
    const rlimit limit{descriptors, descriptors};
    if (::prlimit(core_->Pid(), RLIMIT_NOFILE, &limit, nullptr) != 0)
      throw std::system_error(errno, std::generic_category(), "prlimit");
    const ControlClient user = options.Service ? core_->As(kFirst) : *core_;
    core_->SignIn(user);
    user.Must(protocol::kSetAdvanced, fmt::format(R"({{"lan_share": true, "lan_port": {}}})", lanPort_));
    user.Must(protocol::kConnect, connectBody(false));
  }

  // Gives the far side this many more addresses on the link, and answers them.
  std::vector<std::string> devices(int count) const {
    std::vector<std::string> addresses;
    for (int device = 0; device < count; ++device) {
      addresses.push_back(fmt::format("192.168.77.{}", 10 + device));
      RunToEnd(uplink_->Beyond({"ip", "address", "add", addresses.back() + "/24", "dev", "wan0"}));
    }
    return addresses;
  }

  // Connects from `from` to the LAN share at this computer's address on the network: from a device, on the
  // far side, or from an address of this computer, here.
  Socket connect(std::string_view from) const { return Socket::TcpFrom(from, lanPort_, "192.168.77.2"); }

  // Connects from a device at `from` to the LAN share, and sends the request. Only on the far side.
  Socket open(std::string_view from, std::string_view request) const {
    Socket client = connect(from);
    try {
      client.Send(request);
    } catch (const std::system_error&) {  // A refused connection may end in a reset.
    }
    return client;
  }

  // The first reply of the LAN share; empty when the connection was closed. The connection stays open in
  // `into` when the share has accepted it.
  static std::string answer(Socket client, std::vector<Socket>* into = nullptr) {
    std::string answer;
    try {
      answer = client.ReceiveSome();
    } catch (const std::system_error&) {
    }
    if (into && answer.starts_with("HTTP/1.1 200")) into->push_back(std::move(client));
    return answer;
  }

  std::string askFromAfar(std::string_view request) const {
    std::string reply;
    uplink_->Visit([&] { reply = answer(open(kLanHost, request)); });
    return reply;
  }

  // A request for a tunnel to a server on the network that accepts and never answers. The share answers
  // one to an address before it dials, and dials once it has waited to see whether the client speaks first.
  std::string toSilentServer() const {
    return fmt::format("CONNECT {}:{} HTTP/1.1\r\n\r\n", kLanHost, silentPort_);
  }

  // Whether the silent server has been reached by so many connections.
  bool silentServerHas(size_t connections) {
    for (UniqueFd reached; (reached = UniqueFd(::accept4(silent_.Get(), nullptr, nullptr, SOCK_CLOEXEC)));)
      reached_.push_back(std::move(reached));
    return reached_.size() >= connections;
  }

  // A fetch of this computer's own through the mixed port, given time on a busy machine.
  bool fetch() const {
    const int port = core_->System().Read().Services[0].Web.Port;
    return curl({"--max-time", "120", "--noproxy", "", "-x", "127.0.0.1:" + std::to_string(port),
                 sandbox_->Info().SiteUrl});
  }

  // Ends the connections at both ends: one that a device merely finishes holds its descriptors until the
  // server finishes too.
  void end(std::vector<Socket>& connections) {
    for (Socket& connection : connections) connection.Reset();
    connections.clear();
    reached_.clear();
  }

  const uint16_t lanPort_ = FreePort();
  const uint16_t silentPort_ = FreePort();
  UniqueFd silent_;
  std::vector<UniqueFd> reached_;
};

TEST_F(LanShare, AFloodFromTheNetworkLeavesThisComputerItsConnectionAndItsControl) {
  start(512);
  const int mixedPort = core_->System().Read().Services[0].Web.Port;
  EXPECT_THAT(askFromAfar(fmt::format("CONNECT 127.0.0.1:{} HTTP/1.1\r\n\r\n", mixedPort)),
              StartsWith("HTTP/1.1 403"));

  // On until it has been refused a few times, so that it has also taken what a refusal may free. A refused
  // connection is closed at once, however busy the machine is.
  std::vector<Socket> flood;
  uplink_->Visit([&] {
    for (int refused = 0; refused < 3 && flood.size() < 600;) {
      if (!answer(open(kLanHost, toSilentServer()), &flood).starts_with("HTTP/1.1 200")) ++refused;
    }
  });
  // Half of the descriptors, two for each connection.
  EXPECT_GT(flood.size(), 100u);
  EXPECT_LE(flood.size(), 128u);
  EXPECT_TRUE(Eventually([&] { return silentServerHas(flood.size()); }, 150s));

  EXPECT_EQ(core_->Must(protocol::kStatus).Text("state"), "running");
  EXPECT_TRUE(fetch());
  core_->Must(protocol::kNodesUpdate);  // The core's own request to the panel.
  end(flood);
  EXPECT_TRUE(Eventually([&] { return askFromAfar(toSilentServer()).starts_with("HTTP/1.1 200"); }, 150s));
}

TEST_F(LanShare, DevicesOnTheNetworkHoldNoMoreThanHalfOfTheDescriptors) {
  start(1024);
  const std::vector<std::string> addresses = devices(12);
  const size_t before = descriptorsOf(core_->Pid());

  // Many devices, or one that opens more connections than the share holds.
  const std::vector<std::pair<int, int>> floods = {{12, 100}, {1, 1100}};
  for (const auto& [count, each] : floods) {
    // All at once, as an attack would: each is asked before the share has answered the others.
    std::vector<Socket> flood;
    uplink_->Visit([&] {
      for (int connection = 0; connection < each; ++connection) {
        for (int device = 0; device < count; ++device)
          flood.push_back(open(addresses[device], toSilentServer()));
      }
    });
    std::vector<Socket> held;
    for (Socket& client : flood) answer(std::move(client), &held);
    EXPECT_GT(held.size(), 200u) << count;
    EXPECT_LE(held.size(), 256u) << count;
    EXPECT_TRUE(Eventually([&] { return silentServerHas(held.size()); }, 150s)) << count;
    EXPECT_LT(descriptorsOf(core_->Pid()), 1024u * 7 / 8) << count;

    EXPECT_EQ(core_->Must(protocol::kStatus).Text("state"), "running");
    EXPECT_TRUE(fetch()) << count;
    end(held);
    EXPECT_TRUE(Eventually([&] { return descriptorsOf(core_->Pid()) <= before + 16; }, 150s)) << count;
  }
}

// Another user of this computer connects to the LAN share at the computer's own address on the network,
// each connection from an address of loopback of its own, as though each were a device, and leaves them
// silent. They are this computer's: they count in the other users' quarter, and the devices on the network
// keep the LAN's half.
TEST_F(LanShare, ConnectionsFromLoopbackAddressesAreThisComputersAndLeaveTheNetworkItsShare) {
  constexpr int kDescriptors = 400;
  constexpr size_t kQuarter = kDescriptors / 4 / 2;
  start(kDescriptors, {.Service = true});
  std::vector<Socket> flood;
  for (int i = 0; i < kDescriptors; ++i) {
    flood.push_back(
        AsUser<Socket>(kSecond, [&] { return connect(fmt::format("127.0.{}.{}", i / 250, 2 + i % 250)); }));
  }
  // The share has dealt with the whole flood once it has answered a device that came after. Devices may have
  // half of the descriptors, two for each connection.
  std::vector<Socket> devices;
  uplink_->Visit([&] {
    for (int device = 0; device < 60; ++device) answer(open(kLanHost, toSilentServer()), &devices);
  });
  EXPECT_EQ(devices.size(), 60u) << "of " << kDescriptors / 2 / 2 << " that devices may hold";
  const size_t kept = std::ranges::count_if(flood, held);
  EXPECT_GT(kept, kQuarter - 8);
  EXPECT_LE(kept, kQuarter);
  EXPECT_TRUE(Eventually([&] { return silentServerHas(devices.size()); }, 150s));
  end(devices);
}

// A device that asks for downloads and never reads them: what the core holds of them is bounded, here scaled
// down to a few megabytes, by what the LAN's share of buffers holds and what each connection costs beside.
TEST_F(LanShare, StalledDownloadsFromTheNetworkHoldNoMoreThanItsShareOfBuffers) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP()
      << "a sanitizer's allocator keeps what is freed, so the core's size says nothing of its buffers";
#endif
  constexpr int kStalled = 400;
  constexpr double kShareMiB = 4;
  // Of an open connection that holds no bytes: its sockets, its tasks and its records.
  constexpr double kEachMiB = 24.0 / 1024;
  std::optional<TcpServer> site;
  uplink_->Visit([&] {
    site.emplace(
        [](Socket& client) {
          client.ReceiveThrough("\r\n\r\n");
          client.Send("HTTP/1.1 200 OK\r\nContent-Length: 1099511627776\r\n\r\n");
          const std::string block(16 * 1024, 'x');
          for (;;) client.Send(block);
        },
        kLanHost);
  });
  start(4 * kStalled,
        {.Environment = {{"FENWA_SHARED_BUFFERS", std::to_string(static_cast<int>(kShareMiB * (1 << 20)))}}});
  const std::string request =
      fmt::format("GET http://{0}:{1}/ HTTP/1.1\r\nHost: {0}:{1}\r\n\r\n", kLanHost, site->Port());
  // As much as the core keeps for its connections to come, before it is measured.
  uplink_->Visit([&] { ASSERT_THAT(answer(open(kLanHost, request)), StartsWith("HTTP/1.1 200")); });
  const double before = residentMiB(core_->Pid());

  std::vector<Socket> stalled;
  uplink_->Visit([&] {
    for (int i = 0; i < kStalled; ++i) stalled.push_back(open(kLanHost, request));
  });
  // Until the core's memory has stood still for a while: every download has filled what the system holds
  // for it, and the core takes no more of it.
  double last = 0;
  int still = 0;
  EXPECT_TRUE(Eventually(
      [&] {
        const double now = residentMiB(core_->Pid());
        still = now == std::exchange(last, now) ? still + 1 : 0;
        return still == 100;
      },
      120s));
  EXPECT_LE(last - before, kShareMiB + kStalled * kEachMiB) << before << " MiB before";
  EXPECT_TRUE(fetch()) << "the user's own";
  end(stalled);
}

}  // namespace
}  // namespace fenwa::testing
