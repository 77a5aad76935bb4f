#pragma once

#include <sys/socket.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "base/text.h"
#include "base/unique_fd.h"
#include "core/corelog/log.h"
#include "core/store/store.h"
#include "platform/socket_address.h"
#include "platform/standin/standin.h"
#include "support/environment.h"
#include "support/expect.h"
#include "support/manual_clock.h"
#include "support/network.h"

namespace fenwa::app {

using namespace fenwa::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Texts = std::vector<std::string>;

// Another program's listener on 127.0.0.1.
struct OtherProgram {
  explicit OtherProgram(uint16_t port = FreePort()) : Port(port), Socket(socket(AF_INET, SOCK_STREAM, 0)) {
    const platform::SocketAddress address(*IP::Parse("127.0.0.1"), Port);
    const int on = 1;
    setsockopt(Socket.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(Socket.Get(), address.Data(), address.Size()) != 0 || listen(Socket.Get(), SOMAXCONN) != 0) {
      throw std::runtime_error("cannot listen");
    }
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(Port); }
  void Quit() { Socket.Reset(); }

  uint16_t Port;
  UniqueFd Socket;
};

// The stand-in for the macOS tools, with some answers dictated by the test.
class TestMac final : public platform::Tools {
 public:
  using State = platform::standin::State;

  platform::Output Run(const Context& ctx, const platform::Command& command) override {
    const std::string arguments = Join(command.Arguments, " ");
    if (Before) Before(arguments);
    if (const auto answer = Answers.find(arguments); answer != Answers.end()) return {.Out = answer->second};
    return standIn_.Run(ctx, command);
  }

  State Read() const { return file_.Read(); }
  platform::standin::NetworkService WiFi() const { return Read().Services.at(0); }
  void Edit(const std::function<void(State&)>& change) { Must(file_.Edit(change)); }
  // From now on only the commands that contain one of these texts fail.
  void Break(const Texts& commands) {
    Edit([&](State& state) {
      state.Faults.clear();
      for (const std::string& command : commands) state.Faults.push_back({.Match = command});
    });
  }

  // Both go by a command's arguments, joined with blanks.
  std::map<std::string, std::string> Answers;
  std::function<void(const std::string&)> Before;

 private:
  TempDir folder_;
  platform::standin::StateFile file_{folder_ / "system.json"};
  platform::standin::StandIn standIn_{folder_ / "system.json"};
};

// What nearly every concern stands on.
class UserTest : public ::testing::Test {
 protected:
  Texts logged() const {
    Texts texts;
    for (const corelog::Line& line : log_.Lines()) {
      if (line.Source == corelog::kSourceApp) texts.push_back(line.Text);
    }
    return texts;
  }

  TempDir folder_;
  store::Store store_{folder_.Path()};
  ManualClock clock_;
  corelog::Log log_;
};

}  // namespace fenwa::app
