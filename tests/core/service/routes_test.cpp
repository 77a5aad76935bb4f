/*
 * Sends requests to a running core and checks the status, the body and the side effects of the
 * answers. Most cases start a plain core without signing in, which is why a well-formed connect is
 * refused there and serves as a handy source of errors and log lines. The last case signs in and
 * makes a system command hang, to show that a slow connect blocks neither the other routes nor the
 * stop.
 */
#include "core/api/routes.h"

#include <future>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "base/file.h"
#include "support/core/core_process.h"
#include "support/expect.h"
#include "support/network.h"

// The routes that belong to the service itself, on the real program.
namespace fenwa::service {
namespace {

using namespace fenwa::testing;
using platform::standin::State;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kConnectBody = R"({"node": "", "mode": "rule", "tun": false})";

TEST(ServiceRoutes, EveryRouteOfTheProtocolIsServed) {
  // Needs no process: the protocol's list is compared with the table of handlers, so a route added
  // to the protocol without a handler fails here.
  const api::RouteTable routes = api::AllRoutes();
  for (const protocol::Route& route : protocol::kRoutes) {
    EXPECT_TRUE(routes.Find(route.Method, route.Path)) << route.Method << " " << route.Path;
  }
}

TEST(ServiceRoutes, BadRequestsAreAnsweredWithAJsonError) {
  const CoreProcess core;
  const struct {
    std::string Method, Path, Body;
    // Malformed bodies get 400, while well-formed ones that the core cannot carry out get 422. The
    // body of 100,000 brackets is nested too deeply to be read as JSON, and the one of 4,194,305
    // bytes is one byte more than 4 MiB.
    int Status;
  } cases[] = {
      {"GET", "/v1/nothing", "", 404},
      {"GET", "/v1/quit", "", 405},
      {"DELETE", "/v1/status", "", 405},
      {"POST", "/v1/connect", "", 400},
      {"POST", "/v1/connect", "[]", 400},
      {"POST", "/v1/connect", R"({"tun": "no"})", 400},
      {"POST", "/v1/connect", std::string(100000, '['), 400},
      {"POST", "/v1/connect", std::string((4 << 20) + 1, ' '), 413},
      {"POST", "/v1/connect", kConnectBody, 422},
      {"POST", "/v1/keep-connected", R"({"enabled": true})", 422},
      {"GET", "/v1/logo", "", 404},
  };
  for (const auto& [method, path, body, status] : cases) {
    const Reply reply = core.Send(method, path, body);
    ASSERT_EQ(reply.Status, status) << path << " " << body.substr(0, 30);
    // At() gives the raw JSON, so the quotes belong to the value and the pattern asks for a string
    // that is not empty.
    EXPECT_THAT(reply.At("error"), ::testing::MatchesRegex("\".+\""));
  }
}

TEST(ServiceRoutes, AFreshCoreDescribesItself) {
  // The length is given because the bytes contain a zero, at which the string would otherwise end.
  const std::string logo("\x89PNG\0\r\n\r\n", 9);
  const CoreProcess core({.Tenant = R"({"slogan": "快"})", .Logo = logo});
  // Doubled braces are literal ones for fmt; the single pair takes true or false, depending on
  // whether the test runs as root.
  EXPECT_EQ(core.Must(protocol::kHello).Body,
            fmt::format(R"({{"version":"1.2.3","tenant_id":"offline","app_name":"Offline","slogan":"快",)"
                        R"("logged_in":false,"elevated":{}}})",
                        ::geteuid() == 0));
  EXPECT_EQ(core.Must(protocol::kLogo).Body, logo);
  EXPECT_EQ(core.Must(protocol::kTraffic).Body, R"({"up":0,"down":0})");
  EXPECT_EQ(core.Must(protocol::kKeepConnected).Body, R"({"supported":false,"enabled":false})");
  const Reply status = core.Must(protocol::kStatus);
  EXPECT_EQ(status.Text("state"), "stopped");
  EXPECT_EQ(status.At("tun"), "false") << "wanted by default, but not in use";
}

TEST(ServiceRoutes, OnlyKnownLanguagesReachThePanel) {
  const Sandbox sandbox;
  CoreProcess core(sandbox);
  for (const auto& [sent, received] : {std::pair("ja-JP", "ja-JP"), std::pair("tlh", "zh-CN")}) {
    core.Language = sent;
    core.Must(protocol::kGuestConfig);
    // An unknown language is replaced by zh-CN and not passed on.
    EXPECT_EQ(sandbox.Received("guest/comm/config").back().Headers.at("content-language"), received);
  }
}

TEST(ServiceRoutes, TheLogIsListedExportedMaskedAndCleared) {
  // Started later, so that the log already holds a line from an earlier run.
  CoreProcess core({.Started = false});
  const auto file = core.DataFolder() / "logs/core.log";
  Must(MakePrivateDir(file.parent_path()));
  Must(WriteFileAtomic(file, "an earlier run reached 203.0.113.9\r\n"));
  core.Start();
  // Call and not Must, because this connect is meant to fail and leave a line in the log.
  core.Call(protocol::kConnect, kConnectBody);

  const Reply logs = core.Must(protocol::kLogs);
  EXPECT_THAT(logs.Text("lines/0/text"), ::testing::StartsWith("连接失败："));
  const std::string text = core.Must(protocol::kLogsExport).Body;
  EXPECT_THAT(text, ::testing::MatchesRegex(
                        "Offline 1.2.3 [^\n]*\r\n\r\n【网络】.*reached \\*\\.\\*\\.113\\.9.*连接失败：.*"));

  core.Must(protocol::kLogsClear);
  EXPECT_EQ(core.Must(protocol::kLogs).At("lines"), "[]");
  // Clearing must reach the earlier run's file too, not just the lines of this run.
  EXPECT_THAT(core.Must(protocol::kLogsExport).Body, Not(HasSubstr("earlier run")));
}

TEST(ServiceRoutes, AHangingConnectDelaysNoOtherRouteAndIsUndoneAtTheStop) {
  SKIP_UNLESS(EnterPrivateNetwork());
  const Sandbox sandbox;
  CoreProcess core(sandbox);
  core.SignIn();
  Must(core.System().Edit(
      [](State& state) { state.Faults = {{.Match = "-setsecurewebproxy Wi-Fi 127", .Hang = true}}; }));
  auto connect = std::async(std::launch::async, [&] { return core.Call(protocol::kConnect, kConnectBody); });
  // Waits until the connect has reached the hanging command; before that the routes below would
  // prove nothing.
  ASSERT_TRUE(Eventually([&] { return core.System().Read().Faults[0].Hits > 0; }));

  for (const auto route : {protocol::kStatus, protocol::kTraffic, protocol::kHello, protocol::kLogs})
    core.Must(route);
  // The connect is still pending, so the answers above came while it hung.
  EXPECT_EQ(connect.wait_for(0s), std::future_status::timeout);

  // Stopping has to end the hanging call as well, since the future's destructor waits for it.
  EXPECT_EQ(core.Stop(), 0);
  for (const auto& service : core.System().Read().Services) EXPECT_FALSE(service.Web.On) << service.Name;
}

}  // namespace
}  // namespace fenwa::service
