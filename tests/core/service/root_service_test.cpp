/*
 * Runs the real core as a service inside a private network and checks how it keeps its users apart
 * and when it sets or gives back the system's proxy settings. The fixture signs in user 4001 and
 * sends requests as that user, while proxyOn() reads the system state directly and so needs no
 * request. Where the life of the client matters, a separate desktop process makes the connection,
 * so that a test can end it without ending itself.
 */
#include <gmock/gmock.h>

#include "support/core/core_process.h"
#include "support/expect.h"
#include "support/network.h"

namespace fenwa::service {
namespace {

using namespace fenwa::testing;
using platform::standin::State;

// With TUN off a connection shows in the system's proxy settings, which is what proxyOn() looks
// at.
constexpr const char* kConnectBody = R"({"node": "", "mode": "rule", "tun": false})";
constexpr uid_t kUser = 4001;

// A desktop application: it connects, says so, and then only stays alive.
constexpr const char* kDesktop = R"(
import signal, socket, sys
connection = socket.socket(socket.AF_UNIX)
connection.connect(sys.argv[1])
connection.sendall(f"POST /v1/connect HTTP/1.1\r\nContent-Length: {len(sys.argv[2])}\r\n\r\n{sys.argv[2]}".encode())
print(connection.makefile().readline(), flush=True)
signal.pause()
)";

class RootService : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the core starts, because child processes inherit the network they are
    // started in.
    SKIP_UNLESS(EnterPrivateNetwork());
    sandbox_.emplace();
    core_.emplace(*sandbox_, CoreOptions{.Service = true});
    user_ = core_->As(kUser);
    core_->SignIn(user_);
  }

  void connectFromDesktop() {
    desktop_.emplace(
        std::vector<std::string>{"/usr/bin/python3", "-c", kDesktop, core_->Socket, kConnectBody},
        ChildOptions{.User = kUser});
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(Eventually([&] { return desktop_->Output().contains("200 OK"); })) << desktop_->Output();
  }

  std::string state() const { return user_.Must(protocol::kStatus).Text("state"); }
  bool proxyOn() const { return core_->System().Read().Services[0].Web.On; }

  std::optional<Sandbox> sandbox_;
  std::optional<CoreProcess> core_;
  ControlClient user_;
  std::optional<ChildProcess> desktop_;
};

TEST_F(RootService, EachUserHasAContextAndAFolderOfTheirOwn) {
  const ControlClient other = core_->As(4002);
  user_.Must(protocol::kLogsVerbose, R"({"on": true})");
  user_.Must(protocol::kSetKeepConnected, R"({"enabled": true})");
  EXPECT_EQ(other.Must(protocol::kStatus).At("logged_in"), "false");
  EXPECT_EQ(other.Must(protocol::kLogs).At("verbose"), "false");
  EXPECT_EQ(other.Must(protocol::kKeepConnected).Body, R"({"supported":true,"enabled":false})");
  EXPECT_TRUE(exists(core_->DataFolder() / "4001/session.bin"));
}

TEST_F(RootService, AUserWhoseFolderCannotBeMadeIsRefusedUntilItCan) {
  // With a link to a device under the user's name, the folder cannot be made. The second request
  // shows that the failure is not remembered.
  std::filesystem::create_symlink("/dev/null", core_->DataFolder() / "4002");
  EXPECT_EQ(core_->As(4002).Call(protocol::kStatus).Status, 500);
  std::filesystem::remove(core_->DataFolder() / "4002");
  EXPECT_EQ(core_->As(4002).Call(protocol::kStatus).Status, 200);
}

TEST_F(RootService, EveryHelloClearsDeadProxies) {
  // Planted while the service is already running, so it is the hello that clears it and not the
  // start.
  Must(core_->System().Edit([](State& state) { state.Services[1].Socks = {true, "localhost", 1080}; }));
  EXPECT_EQ(user_.Must(protocol::kHello).Text("cleared_proxy"), "localhost:1080");
}

TEST_F(RootService, AUserIsDisconnectedWhenTheDesktopQuitsOrDies) {
  connectFromDesktop();
  // Another user's quit must leave this user's connection alone.
  core_->As(4002).Must(protocol::kQuit);
  EXPECT_EQ(state(), "running");
  user_.Must(protocol::kQuit);
  EXPECT_EQ(state(), "stopped");

  user_.Must(protocol::kConnect, kConnectBody);
  EXPECT_EQ(core_->Stop(), 0);
  EXPECT_FALSE(proxyOn()) << "stopping the service disconnects too";

  core_->Start();
  connectFromDesktop();
  ASSERT_TRUE(proxyOn());
  // A killed process sends no quit, so the service has to notice the end of the process itself,
  // which takes a moment.
  desktop_->Signal(SIGKILL);
  EXPECT_TRUE(Eventually([&] { return state() == "stopped" && !proxyOn(); }));
}

TEST_F(RootService, AKeptConnectionOutlivesTheDesktopAndTheService) {
  user_.Must(protocol::kPrefs, kConnectBody);  // Until the user has chosen, a new start wants TUN.
  user_.Must(protocol::kSetKeepConnected, R"({"enabled": true})");
  connectFromDesktop();
  user_.Must(protocol::kQuit);
  desktop_.reset();
  EXPECT_EQ(state(), "running");

  EXPECT_EQ(core_->Stop(), 0);
  EXPECT_FALSE(proxyOn());
  core_->Start();
  // Polls the system state and not state(), which would itself be a request of that user.
  EXPECT_TRUE(Eventually([&] { return proxyOn(); })) << "without any request of that user";
}

TEST_F(RootService, ASecondServiceLeavesTheFirstOnesSettingsAlone) {
  user_.Must(protocol::kConnect, kConnectBody);
  // The second service has to give up before it touches the proxy settings, or it would switch off
  // those of the first.
  EXPECT_EQ(core_->Run({"-service"}).Wait(), 1);
  EXPECT_TRUE(proxyOn());
}

TEST_F(RootService, ANetworkChangeBringsNewServicesUnderTheProxy) {
  user_.Must(protocol::kConnect, kConnectBody);
  Must(core_->System().Edit(
      [](State& state) { state.Services.push_back({.Name = "USB LAN", .Device = "en5"}); }));
  // Editing the state alone announces nothing; the new link is the network change that makes the
  // service look again.
  RunToEnd({"ip", "link", "add", "en5", "type", "veth"});
  EXPECT_TRUE(Eventually([&] { return core_->System().Read().Services.back().Web.On; }));
}

TEST_F(RootService, ItGivesTheSettingsBackAndEndsWhenMovedToTheTrash) {
  user_.Must(protocol::kConnect, kConnectBody);
  create_directory(core_->Folder() / ".Trash");
  // Moves the program file while it runs. No request or signal follows, so the core must notice
  // the move and end with 0.
  rename(core_->Folder() / "fenwa-core", core_->Folder() / ".Trash/fenwa-core");
  EXPECT_EQ(core_->Wait(), 0);
  EXPECT_FALSE(proxyOn());
}

}  // namespace
}  // namespace fenwa::service
