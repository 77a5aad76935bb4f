#pragma once

#include <future>
#include <string>

#include "support/core/core_process.h"
#include "support/expect.h"

namespace fenwa::testing {

// The real core, signed in to a sandbox panel of the given type.
class RelayTest : public ::testing::Test {
 protected:
  explicit RelayTest(std::string panelType = "standard")
      : sandbox({.PanelType = std::move(panelType)}), core(sandbox) {
    core.SignIn();
    sandbox.ForgetReceived();
  }

  // The message of a call that must be answered 422.
  std::string Refusal(protocol::Route route, std::string_view argument = {}) const {
    const Reply reply = core.Call(route, argument);
    return reply.Status == 422 ? reply.Text("error")
                               : "(status " + std::to_string(reply.Status) + ") " + reply.Body;
  }

  // Starts a call, and returns once the panel holds back its answer to `endpoint`.
  std::future<Reply> CallHeldAt(const std::string& endpoint, protocol::Route route) {
    sandbox.Inject({.Path = endpoint, .Times = 1, .Hold = true});
    auto reply = std::async(std::launch::async, [this, route] { return core.Call(route); });
    EXPECT_TRUE(sandbox.AwaitReceived(endpoint));
    return reply;
  }

  bool LoggedIn() const { return core.Must(protocol::kStatus).At("logged_in") == "true"; }

  Sandbox sandbox;
  CoreProcess core;
};

class EitherPanel : public ::testing::WithParamInterface<std::string>, public RelayTest {
 protected:
  EitherPanel() : RelayTest(GetParam()) {}
  static bool IsXboard() { return GetParam() == "xboard"; }
};

}  // namespace fenwa::testing
