#pragma once

#include <map>
#include <string>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "support/core/core_process.h"
#include "support/expect.h"
#include "support/sandbox/sandbox.h"

namespace fenwa::testing {

using namespace ::testing;
using Params = std::map<std::string, std::string>;

inline std::string Text(const json::Value& value) { return json::Serialize(value); }
// One member of each record of a list, as JSON text.
std::string Column(const json::Value& list, std::string_view key);

// The real core, eight hours east of UTC, with the sandbox's customer signed in and no request on record.
class RelayTest : public Test {
 protected:
  explicit RelayTest(const std::string& panelType = "standard");

  // The answer, or the message and kind of a 422. A GET takes no body.
  Result<json::Value> Try(protocol::Route route, const json::Object& body = {},
                          std::string_view query = {}) const;
  json::Value Call(protocol::Route route, const json::Object& body = {}, std::string_view query = {}) const {
    return Must(Try(route, body, query));
  }
  std::string Refusal(protocol::Route route, const json::Object& body = {}) const {
    return ErrorOf(Try(route, body));
  }
  std::string Cached(protocol::Route route) const { return core.Must(route, "cached=1").Body; }

  // Also waits for the node update that follows.
  void SignIn(const std::string& email = {});
  void SignOut() const { Call(protocol::kLogout); }
  bool SignedIn() const { return Call(protocol::kHello).at("logged_in").as_bool(); }
  void RefreshRemote() const { Call(protocol::kUpdate, {}, "refresh=1"); }

  // Lets node updates finish, answers how often the subscription was fetched, and forgets all requests.
  size_t NodeFetches();
  Params LastParams(std::string_view path) const;

  Sandbox sandbox;
  CoreProcess core;
};

class EitherPanelTest : public RelayTest, public WithParamInterface<std::string> {
 protected:
  EitherPanelTest() : RelayTest(GetParam()) {}

  static bool Xboard() { return GetParam() == "xboard"; }
};

inline const auto kPanelTypes = Values("standard", "xboard");
inline std::string PanelTypeName(const TestParamInfo<std::string>& info) { return info.param; }

}  // namespace fenwa::testing
